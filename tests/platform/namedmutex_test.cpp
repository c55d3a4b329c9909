// The named mutex: one owner at a time across processes, a bounded wait, release on unlock,
// on destruction and when the holding process ends.

#include "platform/NamedMutex.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::NamedMutex;
using namespace std::chrono_literals;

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

    int to_parent[2];
    ASSERT_EQ(pipe(to_parent), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NamedMutex held("Weather");
        char taken = held.lock(0) ? 'y' : 'n';
        (void)!write(to_parent[1], &taken, 1);
        std::this_thread::sleep_for(200ms);
        _exit(0); // no destructor: the kernel must release it
    }
    char taken = 0;
    ASSERT_EQ(read(to_parent[0], &taken, 1), 1);
    EXPECT_EQ(taken, 'y');
    EXPECT_FALSE(mutex.lock(0));
    EXPECT_TRUE(mutex.lock(2000)) << "released when the holder ended";
    waitpid(child, nullptr, 0);
    close(to_parent[0]);
    close(to_parent[1]);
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
