/*
 * Checks how a single listen address and a whole command line are turned into gateway options.
 * parse_listen_address returns a bool and fills host and port in place, while
 * parse_gateway_options returns a result that tests false on refusal and puts its message in
 * error. Both tests pair accepted input with input just outside the limits.
 */
#include "gateway/GatewayOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(GatewayOptions, ListenAddresses)
{
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        int port;
    };
    // A bare port gets the loopback host, and brackets are stripped, so "[::1]:8740" gives "::1".
    // Unbracketed "::1:8740" is refused because its last colon could belong to the address. Port 0
    // passes; 65536, one past the largest port, does not.
    const Case cases[] = {
        { "127.0.0.1:8740", true, "127.0.0.1", 8740 },
        { "8741", true, "127.0.0.1", 8741 },
        { "0.0.0.0:80", true, "0.0.0.0", 80 },
        { "[::1]:8740", true, "::1", 8740 },
        { "localhost:0", true, "localhost", 0 },
        { "::1:8740", false, "", 0 },
        { "127.0.0.1:", false, "", 0 },
        { ":8740", false, "", 0 },
        { "127.0.0.1:65536", false, "", 0 },
        { "127.0.0.1:87a0", false, "", 0 },
        { "[::1]8740", false, "", 0 },
    };
    for (const Case& c : cases) {
        // These start values show whether a refused address leaves the caller's host untouched;
        // port has no such check after a refusal.
        std::string host = "unchanged";
        int port = -1;
        EXPECT_EQ(parse_listen_address(c.text, host, port), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        } else {
            EXPECT_EQ(host, "unchanged") << c.text;
        }
    }
    EXPECT_TRUE(is_loopback_host("127.0.0.1"));
    EXPECT_TRUE(is_loopback_host("::1"));
    // The wildcard addresses listen on every interface, so they must not count as loopback.
    EXPECT_FALSE(is_loopback_host("0.0.0.0"));
    EXPECT_FALSE(is_loopback_host("::"));
}

TEST(GatewayOptions, CommandLines)
{
    std::string error;
    auto defaults = parse_gateway_options({}, error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->listen_host, "127.0.0.1");
    EXPECT_EQ(defaults->listen_port, 8740);
    EXPECT_FALSE(defaults->cache);
    EXPECT_EQ(defaults->upstream_per_minute, 60);
    EXPECT_EQ(defaults->max_per_client, 64);

    // Mixes "--name=value" with "--name value", so both forms have to work within one command
    // line.
    auto given = parse_gateway_options({ "--listen=[::1]:9000", "--places", "/p.tsv", "--upstream", "http://mirror:8080/", "--cache=", "--upstream-per-minute", "10", "--max-per-client=0" }, error);
    ASSERT_TRUE(given) << error;
    EXPECT_EQ(given->listen_host, "::1");
    EXPECT_EQ(given->listen_port, 9000);
    EXPECT_EQ(given->places, "/p.tsv");
    EXPECT_EQ(given->upstream, "http://mirror:8080/");
    // An empty "--cache=" still counts as given, unlike the default above, where cache holds
    // nothing.
    ASSERT_TRUE(given->cache);
    EXPECT_EQ(*given->cache, "");
    EXPECT_EQ(given->upstream_per_minute, 10);
    EXPECT_EQ(given->max_per_client, 0) << "no limit";

    const std::vector<std::string> wrong[] = {
        { "--upstream", "ftp://example.org" }, { "--upstream", "api.open-meteo.com" }, { "--upstream-per-minute", "0" },
        { "--upstream-per-minute", "601" }, { "--places" }, { "--port", "1" }, { "extra" }, { "--max-per-client", "-1" },
        { "--max-per-client", "many" }, { "--max-per-client" },
    };
    for (const auto& arguments : wrong) {
        // Cleared on each round so that a message left by the previous case cannot satisfy the
        // check below.
        error.clear();
        // arguments[0] names the failing case, so each list here needs at least one element.
        EXPECT_FALSE(parse_gateway_options(arguments, error)) << arguments[0];
        EXPECT_FALSE(error.empty()) << arguments[0];
    }
}

}
