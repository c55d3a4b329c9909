// The pieces of feedgate started on demand: reading the socket hand-over from the environment,
// and the watch that ends an idle gateway.

#include "gateway/ServiceSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ServiceSocket, TheHandOverIsTakenOnlyWhenItIsMeantForThisProcess)
{
    struct Case {
        const char* name;
        const char* pid; // "self" for this process's own pid
        const char* count;
        const char* error;
    };
    const Case cases[] = {
        { "nothing passed", nullptr, nullptr, "" },
        { "for another process", "1", "1", "" },
        { "no count", "self", nullptr, "" },
        { "no socket", "self", "0", "" },
        { "two sockets", "self", "2", "the service manager passed 2 sockets; feedgate takes exactly one" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pid = c.pid && std::string(c.pid) == "self" ? std::to_string(getpid()) : c.pid ? c.pid : "";
        if (c.pid)
            setenv("LISTEN_PID", pid.c_str(), 1);
        if (c.count)
            setenv("LISTEN_FDS", c.count, 1);
        setenv("LISTEN_FDNAMES", "feedgate.socket", 1);
        std::string error = "stale";
        EXPECT_EQ(socket_from_service_manager(error), -1);
        EXPECT_EQ(error, c.error);
        // Whatever was there is not handed on to a child.
        EXPECT_EQ(getenv("LISTEN_PID"), nullptr);
        EXPECT_EQ(getenv("LISTEN_FDS"), nullptr);
        EXPECT_EQ(getenv("LISTEN_FDNAMES"), nullptr);
    }
}

// A stand-in for the server's clock of requests.
struct Requests {
    std::atomic<Clock::rep> last { Clock::now().time_since_epoch().count() };
    void arrive() { last = Clock::now().time_since_epoch().count(); }
    Clock::duration idle_for() const { return Clock::now() - Clock::time_point(Clock::duration(last.load())); }
};

TEST(IdleWatch, StopsOnceNoRequestCameForTheLimitAndNotBefore)
{
    Requests requests;
    std::atomic<int> stops { 0 };
    std::atomic<Clock::rep> stopped_at { 0 };
    IdleWatch watch(300ms, [&] { return requests.idle_for(); }, [&] {
        stopped_at = Clock::now().time_since_epoch().count();
        ++stops;
    });
    // Requests keep coming for longer than the limit: no stop.
    for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(100ms);
        requests.arrive();
    }
    EXPECT_EQ(stops, 0);
    EXPECT_FALSE(watch.fired());
    Clock::time_point last_request = Clock::now();
    requests.arrive();
    // Then silence: the stop comes once the limit has passed since the last request.
    for (int i = 0; i < 5000 && stops == 0; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(stops, 1);
    EXPECT_TRUE(watch.fired());
    EXPECT_GE(Clock::time_point(Clock::duration(stopped_at.load())) - last_request, 300ms);
}

TEST(IdleWatch, EndingTheWatchEarlyStopsNothing)
{
    Requests requests;
    bool stopped = false;
    Clock::time_point start = Clock::now();
    {
        IdleWatch watch(std::chrono::minutes(15), [&] { return requests.idle_for(); }, [&] { stopped = true; });
    }
    EXPECT_FALSE(stopped);
    EXPECT_LT(Clock::now() - start, 5s); // the destructor does not wait out the limit
}

}
