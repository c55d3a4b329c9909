#pragma once
// feedgate's command line.

#include <optional>
#include <string>
#include <vector>

inline constexpr const char* DEFAULT_LISTEN_HOST = "127.0.0.1";
inline constexpr int DEFAULT_LISTEN_PORT = 8740;
// Connections one client address may hold at once. Loopback peers are not counted.
inline constexpr int DEFAULT_MAX_PER_CLIENT = 64;

struct GatewayOptions {
    std::string listen_host { DEFAULT_LISTEN_HOST };
    int listen_port { DEFAULT_LISTEN_PORT };
    std::string places;         // empty: places.tsv beside the program
    std::string upstream;       // empty: the public API
    std::optional<std::string> cache; // unset: the user's cache folder; empty: memory only
    int upstream_per_minute { 60 };
    int max_per_client { DEFAULT_MAX_PER_CLIENT }; // 0: no limit
    bool help { false };
    bool version { false };
};

// Reads `arguments` (without the program name). Nothing, and `error` set, for an unknown
// option, a missing value or a value that does not read.
std::optional<GatewayOptions> parse_gateway_options(const std::vector<std::string>& arguments, std::string& error);

// "HOST:PORT", "[IPv6]:PORT" or a bare port (on the loopback address).
bool parse_listen_address(const std::string& text, std::string& host, int& port);

// True for addresses that only this machine can reach.
bool is_loopback_host(const std::string& host);

// $XDG_CACHE_HOME/orlek/feedgate, else ~/.cache/orlek/feedgate; empty without a home.
std::string default_cache_folder();

std::string gateway_usage();
