// The gateway over real HTTP: a loopback upstream with recorded answers behind it, the
// gateway's own server in front, and requests as the fetcher sends them.

#include "gateway/GatewayServer.h"

#include "tests/gateway/LoopbackUpstream.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>
#include <vector>

using namespace std::chrono;

namespace {

// These latitudes tell the loopback upstream which place an answer is for, so they are written
// with the same four decimals as the gateway's query.
constexpr const char* BERLIN_LATITUDE = "52.5244";
constexpr const char* NEW_YORK_LATITUDE = "40.7143";

// A failed load is reported with EXPECT, because ASSERT would return without a value from a
// function that has to return a table. The caller then goes on with an empty table.
PlaceTable test_places()
{
    std::string error;
    auto table = PlaceTable::load(std::string(WEATHER_TEST_DATA) + "/gateway/places.tsv", error);
    EXPECT_TRUE(table) << error;
    return table ? std::move(*table) : PlaceTable {};
}

// A gateway with its server on a free loopback port, and a wall clock the test can move on.
class RunningGateway {
public:
    // The clock offset is kept by reference, so it must outlive this object; in the fixture it is
    // a member, while the gateways are locals of the tests. The upstream is only asked for its
    // base address here.
    RunningGateway(const LoopbackUpstream& upstream, std::string cache_folder, std::atomic<long long>& clock_offset, int per_minute = 60)
    {
        GatewaySettings settings;
        settings.upstream = upstream.base();
        settings.cache_folder = std::move(cache_folder);
        settings.upstream_per_minute = per_minute;
        settings.longest_wait = milliseconds(200);
        // Real time plus an offset in seconds: a test ages the stored answers by setting the
        // offset, without waiting. The offset is atomic because the test's thread writes it while
        // the server's threads read it.
        settings.clock = [&clock_offset] { return system_clock::now() + seconds(clock_offset.load()); };
        m_log = std::tmpfile();
        m_gateway = std::make_unique<FeedGateway>(test_places(), settings);
        m_server = std::make_unique<GatewayServer>(*m_gateway, m_log);
        // Port 0 lets the system pick a free one. Binding comes before the thread starts, so
        // port() is already known when the constructor returns, and a client can connect even if
        // run() has not got going yet.
        EXPECT_TRUE(m_server->bind("127.0.0.1", 0));
        m_thread = std::thread([this] { m_server->run(); });
    }

    // The order matters: stop() makes run() return, join() waits for that, and only then is the
    // log closed, since the server writes to it until its thread has ended.
    ~RunningGateway()
    {
        m_server->stop();
        m_thread.join();
        std::fclose(m_log);
    }

    httplib::Result get(const std::string& target, const httplib::Headers& headers = {})
    {
        // Each call has a client and a connection of its own, so several threads may call get() at
        // the same time. The result is empty when the transfer itself failed, which is why tests
        // check it before reading the status.
        httplib::Client client("127.0.0.1", m_server->port());
        client.set_read_timeout(15);
        return client.Get(target.c_str(), headers);
    }

    // Any method, with an empty body where the method carries one.
    httplib::Result send(const std::string& method, const std::string& target)
    {
        httplib::Client client("127.0.0.1", m_server->port());
        client.set_read_timeout(15);
        httplib::Request request;
        request.method = method;
        request.path = target;
        if (method == "POST" || method == "PUT" || method == "PATCH")
            request.body = "x";
        return client.send(request);
    }

    // The server writes a request's log line just after sending its answer, so a test that
    // looks at the log waits for the lines it expects.
    // It waits up to ten seconds by the clock: on a loaded machine the server's thread can be
    // held off for seconds between an answer and its line (two seconds were seen to be too few).
    std::string log_after(long lines)
    {
        // Taken from the steady clock, so the wait is real time and does not depend on the offset
        // of the gateway's clock. When it runs out, the text so far is returned, and the caller's
        // own check fails and can print it.
        auto deadline = steady_clock::now() + seconds(10);
        std::string text = log_text();
        while (std::count(text.begin(), text.end(), '\n') < lines && steady_clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(10));
            text = log_text();
        }
        return text;
    }

    // Read through a descriptor of its own, so that the server's stream is never moved or read
    // by this thread while the server writes to it.
    std::string log_text()
    {
        // The flush moves lines still held in the stream's buffer to the file, where the second
        // descriptor can see them. A file from tmpfile() has no name to open, so it is opened
        // again through its entry in /proc.
        std::fflush(m_log);
        return TestFolders::read_file("/proc/self/fd/" + std::to_string(fileno(m_log)));
    }

    FeedGateway& gateway() { return *m_gateway; }
    int port() const { return m_server->port(); }

private:
    std::FILE* m_log { nullptr };
    // Members are destroyed from the bottom up, so the server goes before the gateway it refers
    // to. Keep the gateway declared above the server.
    std::unique_ptr<FeedGateway> m_gateway;
    std::unique_ptr<GatewayServer> m_server;
    std::thread m_thread;
};

// Never fails by itself: text that isn't XML and a missing element or attribute come back as a
// marker in brackets, which then shows up in the message of the failed comparison. pugixml allows
// the chain of child() calls on missing nodes, each giving another empty node.
std::string condition_attribute(const std::string& feed, const char* name)
{
    pugi::xml_document document;
    if (!document.load_string(feed.c_str()))
        return "(not XML)";
    return document.child("rss").child("channel").child("item").child("yweather:condition").attribute(name).as_string("(none)");
}

// Every test gets fresh folders, a fresh upstream and an offset of zero. The cache path is built
// from the folder's root, so `folders` has to stay declared before `cache`. A test may start
// several gateways in turn on the same cache and upstream, which is how the restart cases work.
class GatewayHttp : public ::testing::Test {
protected:
    TestFolders folders { "feedgate" };
    LoopbackUpstream upstream;
    std::atomic<long long> clock_offset { 0 };
    std::string cache = folders.root() + "/cache";
};

TEST_F(GatewayHttp, AnswersTheFetchersRequestFromTheUpstream)
{
    upstream.answer(BERLIN_LATITUDE, 200, recorded("berlin_celsius.json"));
    RunningGateway gateway(upstream, cache, clock_offset);
    auto result = gateway.get("/forecastrss?p=GMXX0007&u=c");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/xml; charset=UTF-8");
    EXPECT_EQ(condition_attribute(result->body, "temp"), "3");
    EXPECT_EQ(condition_attribute(result->body, "code"), "26");

    // The upstream was asked for this place's coordinates, the agreed fields, by name.
    auto params = upstream.last_params();
    // A parameter that was not sent reads as "(none)", so a missing one fails its comparison with
    // a clear message.
    auto param = [&](const char* key) { auto it = params.find(key); return it == params.end() ? std::string("(none)") : it->second; };
    EXPECT_EQ(param("latitude"), "52.5244");
    EXPECT_EQ(param("longitude"), "13.4105");
    EXPECT_EQ(param("current"), "temperature_2m,weather_code,is_day");
    EXPECT_EQ(param("daily"), "weather_code,temperature_2m_max,temperature_2m_min,sunrise,sunset");
    EXPECT_EQ(param("timezone"), "auto");
    EXPECT_EQ(param("forecast_days"), "5");
    // rfind() with position 0 only looks at the start, so this tests for a prefix; whatever
    // follows the version is left open.
    EXPECT_EQ(upstream.last_agent().rfind(std::string("feedgate/") + FEEDGATE_VERSION, 0), 0u) << upstream.last_agent();

    // One common-log-format line for the request.
    std::string log = gateway.log_after(1);
    EXPECT_NE(log.find("127.0.0.1 - - ["), std::string::npos) << log;
    // The last field is the size of the body in bytes, and the newline after it makes sure nothing
    // follows.
    EXPECT_NE(log.find("] \"GET /forecastrss?p=GMXX0007&u=c HTTP/1.1\" 200 " + std::to_string(result->body.size()) + "\n"), std::string::npos) << log;
}

TEST_F(GatewayHttp, RefusesEverythingElseWith404BeforeAskingUpstream)
{
    upstream.answer_everything(200, recorded("berlin_celsius.json"));
    RunningGateway gateway(upstream, cache, clock_offset);
    // Near misses of the one request that works: each changes the code, the unit, the number of
    // parameters or the path. The upstream would answer anything here, so a target that slipped
    // through would show as a 200 and as a call.
    const char* targets[] = {
        "/forecastrss?p=ZZZZ9999&u=c",      // well formed, not in the table
        "/forecastrss?p=GMXX000&u=c",       // seven characters
        "/forecastrss?p=GMXX00077&u=c",     // nine
        "/forecastrss?p=..%2F..%2Fetc&u=c", // a path
        "/forecastrss?p=GMXX%200007&u=c",
        "/forecastrss?p=gmxx0007&u=c",      // codes are exact
        "/forecastrss?p=GMXX0007&u=k",
        "/forecastrss?p=GMXX0007",
        "/forecastrss?u=c",
        "/forecastrss?p=GMXX0007&p=USNY0996&u=c",
        "/forecastrss/GMXX0007",
        "/",
        "/v1/forecast?latitude=1&longitude=2",
    };
    for (const char* target : targets) {
        auto result = gateway.get(target);
        ASSERT_TRUE(result) << target;
        EXPECT_EQ(result->status, 404) << target;
    }
    EXPECT_EQ(upstream.calls(), 0);
    std::string log = gateway.log_after(static_cast<long>(std::size(targets)));
    // Counts for equality, so refused requests are logged too, each with exactly one line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), static_cast<long>(std::size(targets))) << log;
}

TEST_F(GatewayHttp, OtherMethodsOnItsPathsAre405WithTheMethodsThatWork)
{
    upstream.answer_everything(200, recorded("berlin_celsius.json"));
    RunningGateway gateway(upstream, cache, clock_offset);
    for (const char* path : { "/forecastrss?p=GMXX0007&u=c", "/health" }) {
        for (const char* method : { "POST", "PUT", "PATCH", "DELETE", "OPTIONS" }) {
            SCOPED_TRACE(std::string(method) + " " + path);
            auto result = gateway.send(method, path);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, 405);
            EXPECT_EQ(result->get_header_value("Allow"), "GET, HEAD");
        }
    }
    EXPECT_EQ(upstream.calls(), 0);
    // HEAD is answered as GET is.
    auto head = gateway.send("HEAD", "/health");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
}

TEST_F(GatewayHttp, ASecondRequestWithinHalfAnHourIsServedFromTheCache)
{
    upstream.answer(BERLIN_LATITUDE, 200, recorded("berlin_celsius.json"));
    RunningGateway gateway(upstream, cache, clock_offset);
    ASSERT_EQ(gateway.get("/forecastrss?p=GMXX0007&u=c")->status, 200);
    // 1740 seconds, still under the 1800 for which an answer is fresh. Both units come from the
    // one stored answer, 3 degrees Celsius and 37 Fahrenheit, so the unit must not become part of
    // what the cache is looked up by.
    clock_offset = 29 * 60;
    auto celsius = gateway.get("/forecastrss?p=GMXX0007&u=c");
    auto fahrenheit = gateway.get("/forecastrss?p=GMXX0007&u=f");
    EXPECT_EQ(upstream.calls(), 1);
    EXPECT_EQ(condition_attribute(celsius->body, "temp"), "3");
    EXPECT_EQ(condition_attribute(fahrenheit->body, "temp"), "37");

    // Older than half an hour: asked again, and the new answer is served.
    upstream.answer(BERLIN_LATITUDE, 200, recorded_at("london_no_is_day.json", 52.52, 13.42));
    // The offset is set, not added to: the answer is now 31 minutes old, not 60. The new recording
    // carries Berlin's coordinates, because an answer for another place would be refused, and its
    // 7 degrees tell it apart from the old 3.
    clock_offset = 31 * 60;
    auto renewed = gateway.get("/forecastrss?p=GMXX0007&u=c");
    EXPECT_EQ(upstream.calls(), 2);
    EXPECT_EQ(condition_attribute(renewed->body, "temp"), "7");
}

TEST_F(GatewayHttp, AnAnswerStoredWhileTheClockRanAheadIsAskedForAgain)
{
    // Fetched with the clock a year ahead, then the clock is set right: the answer is a year
    // "younger" than now and must not pass for fresh until the clock catches up.
    upstream.answer(BERLIN_LATITUDE, 200, recorded("berlin_celsius.json"));
    clock_offset = 365LL * 24 * 3600;
    {
        // The inner block ends this gateway, so only the file in the cache folder reaches the next
        // one.
        RunningGateway ahead(upstream, cache, clock_offset);
        ASSERT_EQ(ahead.get("/forecastrss?p=GMXX0007&u=c")->status, 200);
    }
    // The stored answer now has an age of about minus 31536000 seconds. A check that only asks
    // whether the age is below 1800 would take it as fresh and never make the second call.
    clock_offset = 0;
    upstream.answer(BERLIN_LATITUDE, 200, recorded_at("london_no_is_day.json", 52.52, 13.42));
    RunningGateway gateway(upstream, cache, clock_offset);
    auto renewed = gateway.get("/forecastrss?p=GMXX0007&u=c");
    ASSERT_TRUE(renewed);
    EXPECT_EQ(upstream.calls(), 2);
    EXPECT_EQ(condition_attribute(renewed->body, "temp"), "7");
}

TEST_F(GatewayHttp, TheCacheOnDiskOutlivesTheGateway)
{
    upstream.answer(BERLIN_LATITUDE, 200, recorded("berlin_celsius.json"));
    {
        RunningGateway first(upstream, cache, clock_offset);
        ASSERT_EQ(first.get("/forecastrss?p=GMXX0007&u=c")->status, 200);
    }
    // The file is named after the place alone, as one answer serves both units.
    EXPECT_TRUE(std::filesystem::exists(cache + "/GMXX0007.json"));
    // The folder is open to its owner only (0700) and the file can be read and written by its
    // owner only (0600). The mask drops the special bits, so that only the nine permission bits
    // are compared.
    EXPECT_EQ((std::filesystem::status(cache).permissions() & std::filesystem::perms::all), std::filesystem::perms::owner_all);
    EXPECT_EQ((std::filesystem::status(cache + "/GMXX0007.json").permissions() & std::filesystem::perms::all),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The replace leaves no temporary file behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cache))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "GMXX0007.json" });
    RunningGateway second(upstream, cache, clock_offset);
    auto result = second.get("/forecastrss?p=GMXX0007&u=c");
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(condition_attribute(result->body, "temp"), "3");
    // Still the one call made by the first gateway: the second started with nothing in memory and
    // answered from the file.
    EXPECT_EQ(upstream.calls(), 1);
}

TEST_F(GatewayHttp, AnUpstreamFailureServesTheLastGoodAnswerForADay)
{
    upstream.answer(BERLIN_LATITUDE, 200, recorded("berlin_celsius.json"));
    RunningGateway gateway(upstream, cache, clock_offset);
    ASSERT_EQ(gateway.get("/forecastrss?p=GMXX0007&u=c")->status, 200);

    struct Failure {
        const char* what;
        int status;
        std::string body;
    };
    // Two of these come with status 200 and a body that holds no forecast, so the status alone
    // must not decide whether an answer is good. The last body is 1048577 bytes, one more than a
    // mebibyte.
    const Failure failures[] = {
        { "error answer", 400, recorded("error_answer.json") },
        { "error answer with status 200", 200, recorded("error_answer.json") },
        { "server error", 503, "Service Unavailable" },
        { "garbage", 200, "<html>captive portal</html>" },
        { "too large", 200, std::string(1024 * 1024 + 1, ' ') },
    };
    // The rounds run at 31, 62, 93, 124 and 155 minutes. Each is past the half hour, so the
    // upstream is asked every time, and all are far within the day for which the old answer may be
    // used.
    long long minutes_on = 31;
    for (const Failure& failure : failures) {
        upstream.answer(BERLIN_LATITUDE, failure.status, failure.body);
        clock_offset = minutes_on * 60;
        minutes_on += 31;
        auto result = gateway.get("/forecastrss?p=GMXX0007&u=c");
        ASSERT_TRUE(result) << failure.what;
        EXPECT_EQ(result->status, 200) << failure.what;
        // The old answer with its old observation date.
        EXPECT_EQ(condition_attribute(result->body, "date"), "Fri, 18 Dec 2026 10:15 am CET") << failure.what;
    }
    auto health = nlohmann::json::parse(gateway.get("/health")->body);
    EXPECT_EQ(health["status"], "upstream failing");
    // One failed call and one old answer served for each round, five of both. The first, good
    // request adds to neither counter.
    EXPECT_EQ(health["upstream"]["failures"], std::size(failures));
    EXPECT_EQ(health["cache"]["served_stale"], std::size(failures));
    EXPECT_NE(health["upstream"]["last_error"].get<std::string>(), "");

    // A day after the last good answer it is no longer served.
    upstream.answer(BERLIN_LATITUDE, 400, recorded("error_answer.json"));
    // 86460 seconds, a minute past the day. The age still counts from the one good fetch: the
    // failures in between must not have renewed it, or this would be another 200.
    clock_offset = 24 * 3600 + 60;
    EXPECT_EQ(gateway.get("/forecastrss?p=GMXX0007&u=c")->status, 502);
}

TEST_F(GatewayHttp, AnUpstreamFailureWithoutAnAnswerKeptIs502)
{
    upstream.answer(NEW_YORK_LATITUDE, 400, recorded("error_answer.json"));
    RunningGateway gateway(upstream, "", clock_offset);
    auto result = gateway.get("/forecastrss?p=USNY0996&u=c");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 502);
    // Failures are not cached: the next request asks again.
    upstream.answer(NEW_YORK_LATITUDE, 200, recorded("newyork_fahrenheit.json"));
    auto retried = gateway.get("/forecastrss?p=USNY0996&u=c");
    EXPECT_EQ(retried->status, 200);
    // The recording now set for New York has its own temperature, so 10 shows that the retry was
    // really answered from the upstream.
    EXPECT_EQ(condition_attribute(retried->body, "temp"), "10");
    EXPECT_EQ(upstream.calls(), 2);
}

// Berlin's answer (for 52.52,13.42) handed back for New York is another place's weather: an
// upstream failure, told in the log and not kept, so the next request asks again.
TEST_F(GatewayHttp, AnAnswerForOtherCoordinatesIsAnUpstreamFailure)
{
    upstream.answer(NEW_YORK_LATITUDE, 200, recorded("berlin_celsius.json"));
    RunningGateway gateway(upstream, cache, clock_offset);
    auto result = gateway.get("/forecastrss?p=USNY0996&u=c");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 502);
    auto health = nlohmann::json::parse(gateway.get("/health")->body);
    // The message gives the coordinates found in the answer, with four decimals, and their
    // distance from the place in the table. The whole text is compared, so a change to its wording
    // or rounding shows up here.
    EXPECT_EQ(health["upstream"]["last_error"], "the upstream answered for 52.5200,13.4200, 6386 km from the place asked for");
    EXPECT_FALSE(std::filesystem::exists(cache + "/USNY0996.json"));
    upstream.answer(NEW_YORK_LATITUDE, 200, recorded("newyork_fahrenheit.json"));
    auto retried = gateway.get("/forecastrss?p=USNY0996&u=c");
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->status, 200);
    EXPECT_EQ(upstream.calls(), 2);
}

TEST_F(GatewayHttp, AnUnreachableUpstreamIs502)
{
    GatewaySettings settings;
    // A port that was free a moment ago: nothing listens there.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero, so bind() picks a free one; getsockname() then writes it back into
    // this same structure, from where the base address below takes it. Closing the socket leaves
    // the port without a listener, and a connection to it is refused.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    settings.upstream = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // No server is needed for this case: the gateway is called directly with the place and the
    // unit, as two plain arguments.
    FeedGateway gateway(test_places(), settings);
    FeedResponse response = gateway.forecast("GMXX0007", "c");
    EXPECT_EQ(response.status, 502);
    EXPECT_NE(gateway.health().find("upstream transfer failed"), std::string::npos) << gateway.health();
}

TEST_F(GatewayHttp, ConcurrentRequestsForOnePlaceMakeOneUpstreamCall)
{
    upstream.answer(BERLIN_LATITUDE, 200, recorded("berlin_celsius.json"));
    // Holds the first upstream call open for 300 ms, so that the other clients arrive while it is
    // still under way and have to wait for its result instead of finding it in the cache.
    upstream.delay(milliseconds(300));
    RunningGateway gateway(upstream, cache, clock_offset);
    std::vector<std::thread> clients;
    std::atomic<int> good { 0 };
    for (int i = 0; i < 20; ++i) {
        // The index is captured by value because the loop changes it while the threads run. Odd
        // ones ask for Celsius and even ones for Fahrenheit, so requests must be joined by place,
        // not by the full target. Successes are only counted here and judged after all threads
        // have been joined.
        clients.emplace_back([&, i] {
            auto result = gateway.get(i % 2 ? "/forecastrss?p=GMXX0007&u=c" : "/forecastrss?p=GMXX0007&u=f");
            if (result && result->status == 200)
                ++good;
        });
    }
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(good, 20);
    EXPECT_EQ(upstream.calls(), 1);
}

TEST_F(GatewayHttp, TheUpstreamLimitHoldsAcrossPlaces)
{
    upstream.answer(BERLIN_LATITUDE, 200, recorded("berlin_celsius.json"));
    upstream.answer(NEW_YORK_LATITUDE, 200, recorded("newyork_fahrenheit.json"));
    // Two upstream calls a minute; the two places below use them up.
    RunningGateway gateway(upstream, "", clock_offset, 2);
    EXPECT_EQ(gateway.get("/forecastrss?p=GMXX0007&u=c")->status, 200);
    EXPECT_EQ(gateway.get("/forecastrss?p=USNY0996&u=c")->status, 200);
    // No answer is set for this third place and none is needed: the refusal has to come before the
    // upstream is asked, so the count of calls stays at 2.
    auto limited = gateway.get("/forecastrss?p=ASXX0112&u=c");
    EXPECT_EQ(limited->status, 503);
    EXPECT_EQ(limited->get_header_value("Retry-After"), "60");
    EXPECT_EQ(upstream.calls(), 2);
    // A place with an answer kept is still served while the limit holds.
    clock_offset = 40 * 60;
    // At 40 minutes the answer is no longer fresh and would normally be asked for again. The calls
    // stay at 2, so moving the gateway's clock does not free the limit, and the old answer is
    // served instead of a 503.
    EXPECT_EQ(gateway.get("/forecastrss?p=GMXX0007&u=c")->status, 200);
    EXPECT_EQ(upstream.calls(), 2);
}

TEST_F(GatewayHttp, HealthShowsCacheAndUpstream)
{
    upstream.answer(BERLIN_LATITUDE, 200, recorded("berlin_celsius.json"));
    RunningGateway gateway(upstream, cache, clock_offset);
    gateway.get("/forecastrss?p=GMXX0007&u=c");
    auto result = gateway.get("/health");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    auto health = nlohmann::json::parse(result->body);
    EXPECT_EQ(health["status"], "ok");
    // The number of places in the table that test_places() loads; it changes with that data file.
    EXPECT_EQ(health["places"], 10);
    EXPECT_EQ(health["cache"]["entries"], 1);
    EXPECT_EQ(health["cache"]["folder"], cache);
    EXPECT_EQ(health["upstream"]["base"], upstream.base());
    EXPECT_EQ(health["upstream"]["calls"], 1);
    EXPECT_EQ(health["upstream"]["failures"], 0);
    // The default of RunningGateway's last parameter.
    EXPECT_EQ(health["upstream"]["limit_per_minute"], 60);
    EXPECT_NE(health["upstream"]["last_success"].get<std::string>(), "");
}

// The listening socket of this process on `port`, or -1.
int listening_socket(int port)
{
    // Tries every descriptor number up to a fixed bound; those that are closed or are not sockets
    // fail in getsockname() and are passed over. The length is set anew in each round, because the
    // call overwrites it.
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in address {};
        socklen_t length = sizeof address;
        int listening = 0;
        socklen_t flag_length = sizeof listening;
        // Connections accepted by the server have the same local port as its listener, so the port
        // alone isn't enough. SO_ACCEPTCONN is set only on the socket that listens.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET
            && ntohs(address.sin_port) == port && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag_length) == 0
            && listening)
            return fd;
    }
    return -1;
}

// Sends `bytes` on a fresh connection and reads until the server closes it.
std::string raw_exchange(int port, const std::string& bytes)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Ten seconds without data end the reading with an error, so a server that keeps the
    // connection open can't hang the test. To finish quickly, a request must ask for the close or
    // be one that the server refuses.
    timeval limit { 10, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    // MSG_NOSIGNAL matters when the server refuses early and closes while bytes are still being
    // sent: without it the signal for a broken pipe would end the whole test program.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char buffer[4096];
        // Zero means the server has closed and ends the loop; a negative count is a timeout or a
        // reset. Either way, what had arrived so far is returned.
        while (ssize_t n = ::recv(fd, buffer, sizeof buffer, 0)) {
            if (n < 0)
                break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

// Moves on by one character after a match, so overlapping matches would count too; the status
// lines it is used for can't overlap.
int count_of(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(GatewayHttp, RequestsThatCannotBeTakenAreRefusedWithTheirReason)
{
    RunningGateway gateway(upstream, cache, clock_offset);
    struct Case { std::string request; const char* status; const char* logged; };
    // These go out as raw bytes, since an HTTP client library would not send most of them as
    // written. The 413 and 501 cases announce a body but send none of it, so the refusal has to
    // come from the head alone, without waiting for the rest.
    const Case cases[] = {
        { "GET /health HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n",
            "HTTP/1.1 431 Request Header Fields Too Large\r\n", "\"GET /health HTTP/1.1\" 431 " },
        { "POST /health HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n", "HTTP/1.1 413 Payload Too Large\r\n",
            "\"POST /health HTTP/1.1\" 413 " },
        { "POST /health HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 501 Not Implemented\r\n",
            "\"POST /health HTTP/1.1\" 501 " },
        { "GET /health HTTP/1.1\r\nHost: x\r\nContent-Length: 1x\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n",
            "\"GET /health HTTP/1.1\" 400 " },
        // Heads that the connections and the library (or a proxy in front) could frame
        // differently: each would let the body pass as a second request.
        { "POST /health HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: 44\r\n\r\n"
          "GET /nope HTTP/1.1\r\nHost: x\r\nX-Pad: abcdef\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n", "\"POST /health HTTP/1.1\" 400 " },
        { "POST /health HTTP/1.1\r\nHost: x\r\nContent-Length: 4, 44\r\n\r\nabcd", "HTTP/1.1 400 Bad Request\r\n",
            "\"POST /health HTTP/1.1\" 400 " },
        { "POST /health HTTP/1.1\r\nHost: x\r\nContent-Length : 40\r\n\r\nGET /nope HTTP/1.1\r\nHost: x\r\n\r\n",
            "HTTP/1.1 400 Bad Request\r\n", "\"POST /health HTTP/1.1\" 400 " },
        { "POST /health HTTP/1.1\r\nHost: x\r\nX-A: b\nContent-Length: 30\r\n\r\nGET /nope HTTP/1.1\r\nHost: x\r\n\r\n",
            "HTTP/1.1 400 Bad Request\r\n", "\"POST /health HTTP/1.1\" 400 " },
        { "POST /health HTTP/1.1\r\nHost: x\r\nX-A: b\r\n Content-Length: 30\r\n\r\nGET /nope HTTP/1.1\r\nHost: x\r\n\r\n",
            "HTTP/1.1 400 Bad Request\r\n", "\"POST /health HTTP/1.1\" 400 " },
        { "GET /health HTTP/1.1\r\nHost: x\r\nno colon here\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n",
            "\"GET /health HTTP/1.1\" 400 " },
        // A length padded past the line length the library reads: it would never see it.
        { "POST /health HTTP/1.1\r\nHost: x\r\nContent-Length:" + std::string(9000, ' ') + "30\r\n\r\n"
          "GET /nope HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n", "\"POST /health HTTP/1.1\" 400 " },
    };
    // One gateway serves all cases and its log keeps growing, so the number of lines to wait for
    // goes up by one with each case.
    long lines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::string answer = raw_exchange(gateway.port(), c.request);
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer.substr(0, 200);
        // After a refused head it isn't certain where the next request would begin, so the
        // connection must not be used again.
        EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
        EXPECT_NE(gateway.log_after(++lines).find(c.logged), std::string::npos) << gateway.log_text();
    }
}

// Heads up to the 16 KiB limit are taken, whatever the length of one line in them; a repeated
// Content-Length that agrees frames the body the same way and is taken too.
TEST_F(GatewayHttp, HeadsWithinTheLimitAreTaken)
{
    RunningGateway gateway(upstream, cache, clock_offset);
    // In the second case the name, the blank and the line end take 10 bytes, which makes the whole
    // line exactly 8190 bytes long. Each request asks for the close, as raw_exchange() reads until
    // then.
    const std::string cases[] = {
        "GET /health HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(15000, 'a') + "\r\nConnection: close\r\n\r\n",
        "GET /health HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(8190 - 10, 'a') + "\r\nConnection: close\r\n\r\n",
        "GET /health HTTP/1.1\r\nHost: x\r\nIf-None-Match: \"" + std::string(12000, 'e') + "\"\r\nConnection: close\r\n\r\n",
        "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close, " + std::string(12000, 'k') + "\r\n\r\n",
        "GET /health HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\ncontent-length: 2, 2\r\nConnection: close\r\n\r\nab",
    };
    for (const std::string& request : cases) {
        SCOPED_TRACE(request.substr(0, 60));
        std::string answer = raw_exchange(gateway.port(), request);
        EXPECT_EQ(answer.rfind("HTTP/1.1 ", 0), 0u) << answer.substr(0, 200);
        EXPECT_EQ(answer.find("HTTP/1.1 4"), std::string::npos) << answer.substr(0, 200);
        // Exactly one answer: no part of a long line and no byte of the body "ab" may be taken for
        // a further request.
        EXPECT_EQ(count_of(answer, "HTTP/1.1 "), 1) << answer.substr(0, 400);
    }
}

TEST_F(GatewayHttp, RequestsThatArriveTogetherAreAnsweredInTurn)
{
    // The upstream has no answer set, because only /health and a path that must not be reached are
    // involved.
    RunningGateway gateway(upstream, cache, clock_offset);
    // Two requests in one write, the first with a body that must not be read as a request.
    std::string answer = raw_exchange(gateway.port(),
        "GET /health HTTP/1.1\r\nHost: x\r\nContent-Length: 9\r\n\r\nGET /nope"
        "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // The body "GET /nope" is exactly the 9 bytes announced. If it stayed in the stream, the next
    // request line would begin with "GET /nopeGET /health" and the second answer would not be a
    // 200.
    EXPECT_EQ(count_of(answer, "HTTP/1.1 200 OK\r\n"), 2) << answer;
    EXPECT_EQ(answer.find("HTTP/1.1 404"), std::string::npos) << answer;
}

// The answers in a stream of them, each cut at its length.
std::vector<std::string> answers_in(const std::string& stream)
{
    std::vector<std::string> answers;
    size_t at = 0;
    while (at < stream.size()) {
        size_t head_end = stream.find("\r\n\r\n", at);
        if (head_end == std::string::npos)
            break;
        // Only a length inside this answer's own head counts. A 304 may have none, and the search
        // would then find the one of the next answer, past head_end; such an answer is taken to
        // have no body. The 16 skips the header's name, colon and blank, and the 4 below the empty
        // line that ends the head.
        size_t length_at = stream.find("Content-Length: ", at);
        size_t length = length_at < head_end ? std::stoul(stream.substr(length_at + 16)) : 0;
        answers.push_back(stream.substr(at, head_end + 4 + length - at));
        at = head_end + 4 + length;
    }
    return answers;
}

TEST_F(GatewayHttp, AFreshFeedIsAnsweredAtOnceWithTheBytesOfTheFullHandling)
{
    upstream.answer(BERLIN_LATITUDE, 200, recorded("berlin_celsius.json"));
    RunningGateway gateway(upstream, cache, clock_offset);
    // Fills the cache, so the requests that follow find a fresh answer and none of them needs the
    // upstream.
    ASSERT_TRUE(gateway.get("/forecastrss?p=GMXX0007&u=c"));
    // In one write on one connection: a plain request (answered at once), the same with a
    // header the quick answer leaves to the full handling, a conditional one (304 from the
    // full handling), and one more plain one after it; then the end.
    const std::string plain = "GET /forecastrss?p=GMXX0007&u=c HTTP/1.1\r\nHost: x\r\nUser-Agent: probe\r\n\r\n";
    std::vector<std::string> answers;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string tag = gateway.get("/forecastrss?p=GMXX0007&u=c")->get_header_value("ETag");
        answers = answers_in(raw_exchange(gateway.port(),
            plain + "GET /forecastrss?p=GMXX0007&u=c HTTP/1.1\r\nHost: x\r\nUser-Agent: probe\r\nX-Probe: 1\r\n\r\n"
                + "GET /forecastrss?p=GMXX0007&u=c HTTP/1.1\r\nHost: x\r\nIf-None-Match: " + tag + "\r\n\r\n" + plain
                + "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        // Checked before the answers are indexed: the four feed requests and the final /health,
        // which carries the close.
        ASSERT_EQ(answers.size(), 5u);
        // Answers made in the same second carry the same Date and max-age.
        if (answers[0] == answers[1])
            break;
    }
    // The quick answer and the full handling must agree to the last byte, headers included. A
    // header added to one of the two ways only would show here.
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(answers[0].rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answers[0];
    EXPECT_NE(answers[0].find("\r\nKeep-Alive: timeout=5, max=100\r\n"), std::string::npos) << answers[0];
    EXPECT_EQ(condition_attribute(answers[0].substr(answers[0].find("\r\n\r\n") + 4), "temp"), "3");
    EXPECT_EQ(answers[2].rfind("HTTP/1.1 304 Not Modified\r\n", 0), 0u) << answers[2];
    EXPECT_EQ(answers[3].rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answers[3];
    EXPECT_EQ(upstream.calls(), 1);

    // Every request has its line in the log, in order: the last five lines.
    std::string log;
    for (int i = 0; i < 200 && (log = gateway.log_text()).find("\"GET /health HTTP/1.1\" 200") == std::string::npos; ++i)
        std::this_thread::sleep_for(milliseconds(10));
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(log.substr(start, end - start));
    ASSERT_GE(lines.size(), 5u) << log;
    // Earlier lines come from the request that filled the cache, the ones that fetched the tag and
    // any attempt before the last. Only the final five belong to the answers looked at above.
    lines.erase(lines.begin(), lines.end() - 5);
    // The 304 has a dash where the others have their size, since it has no body.
    const char* const expected[] = { "\"GET /forecastrss?p=GMXX0007&u=c HTTP/1.1\" 200 ",
        "\"GET /forecastrss?p=GMXX0007&u=c HTTP/1.1\" 200 ", "\"GET /forecastrss?p=GMXX0007&u=c HTTP/1.1\" 304 -",
        "\"GET /forecastrss?p=GMXX0007&u=c HTTP/1.1\" 200 ", "\"GET /health HTTP/1.1\" 200 " };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << i << ": " << lines[i];
}

TEST_F(GatewayHttp, AnHttpCacheInFrontCanKeepAndRevalidateTheFeed)
{
    upstream.answer(BERLIN_LATITUDE, 200, recorded("berlin_celsius.json"));
    RunningGateway gateway(upstream, cache, clock_offset);
    const std::string target = "/forecastrss?p=GMXX0007&u=c";
    auto first = gateway.get(target);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);
    std::string control = first->get_header_value("Cache-Control");
    ASSERT_EQ(control.rfind("max-age=", 0), 0u) << control;
    int max_age = std::stoi(control.substr(8));
    // The answer was fetched just now, so nearly all of its 1800 seconds are left; the ten below
    // that allow for a slow machine. The 8 skips "max-age=".
    EXPECT_GE(max_age, 1790);
    EXPECT_LE(max_age, 1800) << "as long as the gateway keeps the answer";
    std::string tag = first->get_header_value("ETag");
    std::string modified = first->get_header_value("Last-Modified");
    // Sixteen characters and the two quotes around them.
    EXPECT_EQ(tag.size(), 18u) << tag;
    EXPECT_EQ(modified.size(), 29u) << modified; // "Fri, 18 Dec 2026 10:15:00 GMT"
    EXPECT_EQ(modified.substr(25), " GMT");
    EXPECT_FALSE(first->get_header_value("Date").empty());

    struct Case { httplib::Headers headers; int status; };
    // A 304 is expected where the tag matches, also in its weak form within a list, or where the
    // date alone is not before the fetch. A date that can't be read counts as none and gives the
    // full answer.
    const Case cases[] = {
        { { { "If-None-Match", tag } }, 304 },
        { { { "If-None-Match", "\"other\", W/" + tag } }, 304 },
        { { { "If-None-Match", "*" } }, 304 },
        { { { "If-Modified-Since", modified } }, 304 },
        { { { "If-Modified-Since", "Thu, 01 Jan 1970 00:00:00 GMT" } }, 200 },
        { { { "If-Modified-Since", "not a date" } }, 200 },
        { { { "If-None-Match", "\"other\"" }, { "If-Modified-Since", modified } }, 200 }, // the tag decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers.begin()->first + ": " + c.headers.begin()->second);
        auto again = gateway.get(target, c.headers);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, c.status);
        // The tag is sent with a 304 as well as with a 200, while the body is left out only with
        // the 304.
        EXPECT_EQ(again->get_header_value("ETag"), tag);
        EXPECT_EQ(again->body.empty(), c.status == 304);
    }

    // Twenty minutes on, the same answer has ten minutes left.
    clock_offset = 20 * 60;
    auto later = gateway.get(target);
    ASSERT_TRUE(later);
    int later_age = std::stoi(later->get_header_value("Cache-Control").substr(8));
    // 1800 less the 1200 seconds gone by is 600, again with ten to spare. Last-Modified stays as
    // it was, because it belongs to the stored answer and not to the moment of the request.
    EXPECT_GE(later_age, 590);
    EXPECT_LE(later_age, 600);
    EXPECT_EQ(later->get_header_value("Last-Modified"), modified);

    auto unknown = gateway.get("/forecastrss?p=XXXX0000&u=c");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    // A cache in front must not keep the refusal.
    EXPECT_EQ(unknown->get_header_value("Cache-Control"), "no-store");
}

TEST_F(GatewayHttp, TheServerTellsAStopFromAFailure)
{
    GatewaySettings settings;
    settings.upstream = upstream.base();
    FeedGateway gateway(test_places(), settings);
    std::FILE* log = std::tmpfile();

    // Asked to stop: a clean end.
    {
        GatewayServer server(gateway, log);
        ASSERT_TRUE(server.bind("127.0.0.1", 0));
        // -1 until run() returns, then 1 for a clean end and 0 for a failure, so a run() that
        // never came back can't be mistaken for either.
        std::atomic<int> result { -1 };
        std::thread serving([&] { result = server.run() ? 1 : 0; });
        // A request that is answered proves that run() is already serving, so the stop below meets
        // a running server and not one that is still starting.
        ASSERT_TRUE(httplib::Client("127.0.0.1", server.port()).Get("/health"));
        server.stop();
        serving.join();
        EXPECT_EQ(result, 1);
    }
    // The listening socket fails under it (here: shut down): not a clean end, so that the
    // program exits with a failure and a service manager restarts it.
    {
        GatewayServer server(gateway, log);
        ASSERT_TRUE(server.bind("127.0.0.1", 0));
        std::atomic<int> result { -1 };
        std::thread serving([&] { result = server.run() ? 1 : 0; });
        ASSERT_TRUE(httplib::Client("127.0.0.1", server.port()).Get("/health"));
        // The server runs in this same process, so its listener can be found among our own
        // descriptors without the server having to hand it out.
        int socket = listening_socket(server.port());
        ASSERT_GE(socket, 0);
        ::shutdown(socket, SHUT_RDWR);
        // Nobody calls stop() in this half: the join only returns because run() notices the dead
        // listener and ends by itself.
        serving.join();
        EXPECT_EQ(result, 0);
    }
    // Closed once both servers are gone, as they write to it.
    std::fclose(log);
}

}
