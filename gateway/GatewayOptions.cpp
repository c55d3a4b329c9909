/*
 * Turns the command line into a GatewayOptions and supplies the usage text and the default cache
 * folder. The parser walks the arguments once, finds the value of each option that takes one, and
 * has addresses and numbers checked before it stores them. The first argument it can't accept ends
 * the walk with a message and no options. The default cache folder is not filled in during
 * parsing, so a caller can still tell an option that was not given from one given as empty.
 */
#include "gateway/GatewayOptions.h"

#include "gateway/UpstreamClient.h"

#include <charconv>
#include <cstdlib>

namespace {

// Accepts a whole decimal number within low and high, both included. from_chars skips no spaces
// and takes no plus sign, and the end check refuses leftovers, so "60x" and " 60" both fail. A
// number too large for int fails through the error code. On failure value keeps what it held.
bool read_int(const std::string& text, int low, int high, int& value)
{
    int result = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || result < low || result > high)
        return false;
    value = result;
    return true;
}

}

bool parse_listen_address(const std::string& text, std::string& host, int& port)
{
    // Text with neither bracket nor colon is a port alone: "8740" keeps the default host and goes
    // whole to the number check.
    std::string host_part = DEFAULT_LISTEN_HOST;
    std::string port_part = text;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        // The size check comes before text[close + 1] is read. A port is required, so "[::1]" is
        // refused, while "[::1]:8740" gives host "::1" and port "8740".
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        host_part = text.substr(1, close - 1);
        port_part = text.substr(close + 2);
    } else if (auto colon = text.rfind(':'); colon != std::string::npos) {
        host_part = text.substr(0, colon);
        port_part = text.substr(colon + 1);
        if (host_part.find(':') != std::string::npos)
            return false; // a bare IPv6 address needs its brackets
    }
    int value = 0;
    // Refuses ":8740" and "[]:8740" for their empty host. Port 0 passes; by socket convention it
    // lets the system pick a free port, which is why the server asks its connections for the real
    // one after binding.
    if (host_part.empty() || !read_int(port_part, 0, 65535, value))
        return false;
    // Written only once both halves are accepted, so a failed call leaves the caller's host and
    // port as they were.
    host = host_part;
    port = value;
    return true;
}

bool is_loopback_host(const std::string& host)
{
    // Compares text and looks up no name. The IPv6 form has no brackets because
    // parse_listen_address strips them. Searching from position 0 makes the last test a prefix
    // match.
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

std::string default_cache_folder()
{
    const char* cache_home = std::getenv("XDG_CACHE_HOME");
    // Only an absolute path counts. An empty or relative XDG_CACHE_HOME is passed over for HOME,
    // so the cache never depends on the folder the program was started in.
    if (cache_home && cache_home[0] == '/')
        return std::string(cache_home) + "/orlek/feedgate";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/orlek/feedgate";
    return {};
}

std::optional<GatewayOptions> parse_gateway_options(const std::vector<std::string>& arguments, std::string& error)
{
    GatewayOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        if (auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (name == "--help" || name == "-h") {
            // Parsing goes on after this, so a bad argument later in the line still returns an
            // error instead of the help flag.
            options.help = true;
            continue;
        }
        if (name == "--version") {
            options.version = true;
            continue;
        }
        // An option with a value must be listed here and also have a branch below. Listed here
        // alone, it would be accepted with no effect.
        bool takes_value = name == "--listen" || name == "--places" || name == "--upstream" || name == "--cache" || name == "--upstream-per-minute"
            || name == "--max-per-client";
        if (!takes_value) {
            error = "unknown option " + name;
            return std::nullopt;
        }
        // Tests whether a value was attached, not whether it has text, so "--cache=" counts as
        // given.
        if (!value) {
            if (i + 1 >= arguments.size()) {
                error = name + " needs a value";
                return std::nullopt;
            }
            // Steps past the value so the loop does not read it as an option. It is taken as it
            // stands, even when it starts with dashes.
            value = arguments[++i];
        }
        if (name == "--listen") {
            if (!parse_listen_address(*value, options.listen_host, options.listen_port)) {
                error = "--listen wants HOST:PORT, [IPV6]:PORT or PORT, not " + *value;
                return std::nullopt;
            }
        } else if (name == "--places") {
            options.places = *value;
        } else if (name == "--upstream") {
            if (!is_upstream_address(*value)) {
                error = "--upstream wants an http:// or https:// address, not " + *value;
                return std::nullopt;
            }
            options.upstream = *value;
        } else if (name == "--cache") {
            // An empty value is stored as well, and differs from the unset state: it asks for
            // memory only.
            options.cache = *value;
        } else if (name == "--upstream-per-minute") {
            if (!read_int(*value, 1, 600, options.upstream_per_minute)) {
                error = "--upstream-per-minute wants a number from 1 to 600, not " + *value;
                return std::nullopt;
            }
        } else if (name == "--max-per-client") {
            if (!read_int(*value, 0, 1000000, options.max_per_client)) {
                error = "--max-per-client wants a number from 0 (no limit) to 1000000, not " + *value;
                return std::nullopt;
            }
        }
    }
    return options;
}

std::string gateway_usage()
{
    // The defaults and limits in this text are typed by hand. Change them together with the
    // constants in the header, the settings' times and the ranges given to read_int.
    return "Usage: feedgate [OPTION]...\n"
           "Serves the weather feed the Weather program's fetcher asks for\n"
           "(GET /forecastrss?p=CODE&u=c or u=f) with forecasts from the Open-Meteo API.\n"
           "Weather data by Open-Meteo.com, licensed under CC BY 4.0; free use is\n"
           "non-commercial and below 10,000 upstream calls a day.\n"
           "\n"
           "Options:\n"
           "  --listen ADDRESS    where to serve: HOST:PORT, [IPV6]:PORT or PORT\n"
           "                      (default 127.0.0.1:8740). Only this machine can reach a\n"
           "                      loopback address; give 0.0.0.0:8740 to serve others too.\n"
           "  --places FILE       the coordinates table of the city codes served\n"
           "                      (default: places.tsv beside the feedgate program)\n"
           "  --upstream URL      the forecast API, http:// or https:// (default\n"
           "                      https://api.open-meteo.com); requests go to URL/v1/forecast\n"
           "  --cache FOLDER      keeps the last answer of each place there, so that a restart\n"
           "                      does not ask again (default $XDG_CACHE_HOME/orlek/feedgate,\n"
           "                      else ~/.cache/orlek/feedgate); --cache '' keeps it in memory only\n"
           "  --upstream-per-minute N\n"
           "                      at most N upstream calls in any minute (default 60, at most\n"
           "                      600); requests over it wait up to 5 s, then get the last\n"
           "                      answer kept or 503\n"
           "  --max-per-client N  connections one client address may hold at once (default\n"
           "                      64; 0: no limit); beyond it a connection gets 503. This\n"
           "                      machine's own clients (loopback) are never held to it.\n"
           "                      Behind a reverse proxy on another machine every request\n"
           "                      comes from the proxy: give 0 there\n"
           "  --help              shows this text\n"
           "  --version           shows the version\n"
           "\n"
           "Answers are kept 30 minutes; while the upstream fails, an answer up to 24 hours old\n"
           "is served, else 502. GET /health shows the cache and upstream state as JSON.\n"
           "Every request is logged on standard error in the common log format.\n";
}
