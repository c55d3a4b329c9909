// The named mutex: one owner at a time across processes, a bounded wait, release on unlock,
// on destruction and when the holding process ends.

#include "platform/NamedMutex.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

using platform::NamedMutex;
using namespace std::chrono_literals;

namespace {

// Started with ORLEK_MUTEX_HOLDER naming a mutex, this test program is a holder process for the
// tests below: it takes the mutex, says on standard error whether it got it, holds it a while
// and ends without releasing it, so that only the kernel can.
const bool s_holder = [] {
    const char* name = getenv("ORLEK_MUTEX_HOLDER");
    if (!name)
        return false;
    NamedMutex held(name);
    fputs(held.lock(0) ? "taken\n" : "not taken\n", stderr);
    fflush(stderr);
    std::this_thread::sleep_for(200ms);
    _exit(0); // no destructor: the kernel must release it
}();

}

TEST(NamedMutex, OneOwnerAtATimeWithABoundedWait)
{
    TestFolders folders;
    NamedMutex first("Weather");
    NamedMutex second("Weather");
    ASSERT_TRUE(first.is_open());
    ASSERT_TRUE(first.lock(0));
    EXPECT_TRUE(first.is_owned());

    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.lock(100));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 95ms);
    EXPECT_LT(waited, 1000ms);

    // Let go while the other waits: it gets the mutex within its wait.
    std::thread releaser([&] {
        std::this_thread::sleep_for(30ms);
        first.unlock();
    });
    EXPECT_TRUE(second.lock(1000));
    releaser.join();
    EXPECT_FALSE(first.lock(0));
    EXPECT_TRUE(NamedMutex("Other").lock(0)) << "names are separate mutexes";
}

TEST(NamedMutex, IsReleasedByDestructionAndByTheEndOfItsProcess)
{
    TestFolders folders;
    {
        NamedMutex holder("Weather");
        ASSERT_TRUE(holder.lock(0));
    }
    NamedMutex mutex("Weather");
    ASSERT_TRUE(mutex.lock(0));
    mutex.unlock();

    ChildProcess holder("/proc/self/exe", {}, ChildProcess::environment_with({ "ORLEK_MUTEX_HOLDER=Weather" }),
        ChildProcess::Output::Captured);
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(holder.wait_for_error_text("taken\n", 10s)) << holder.error();
    EXPECT_EQ(holder.error(), "taken\n");
    EXPECT_FALSE(mutex.lock(0));
    EXPECT_TRUE(mutex.lock(2000)) << "released when the holder ended";
    EXPECT_EQ(holder.finish(10s), 0);
}

TEST(NamedMutex, NamesThatAreNotOneFileNameOpenNothing)
{
    TestFolders folders;
    for (const char* name : { "", "a/b", "..", "." }) {
        NamedMutex mutex(name);
        EXPECT_FALSE(mutex.is_open()) << name;
        EXPECT_FALSE(mutex.lock(0)) << name;
    }
}
