// The message loop: posting across threads, filtered waits, the quit message, window timers,
// window destruction and the outside event source.

#include "platform/MessageLoop.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <condition_variable>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// What the test window's procedure saw, in order.
struct Received {
    // The lparam is not kept, so a test that needs it has to read it from the Message.
    WindowHandle window;
    uint32_t number;
    uintptr_t wparam;
};

// One list serves the whole program and has no lock. SetUp() empties it, and a test with windows
// on two threads must not let their procedures run at the same time.
std::vector<Received>& received()
{
    static std::vector<Received> list;
    return list;
}

// Records a message before handling it, so creation and destruction are seen too. WM_USER + 99
// answers 1234, a value by which tests can tell that the procedure's result came back to the
// caller.
intptr_t recording_procedure(WindowHandle window, uint32_t number, uintptr_t wparam, intptr_t lparam)
{
    received().push_back(Received { window, number, wparam });
    if (number == WM_USER + 99)
        return 1234;
    return default_window_procedure(window, number, wparam, lparam);
}

// Empties the calling thread's queue (a test may leave a quit or timers behind otherwise).
void drain()
{
    Message message;
    while (peek_message(message)) { }
}

class MessageLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list is emptied before the window is made, so its first entry is this window's
        // WM_CREATE. Tests count positions from there.
        received().clear();
        ASSERT_TRUE(register_window_class(WindowClass { "TestWindow", 0, &recording_procedure }));
        m_window = create_window("TestWindow", "test");
        ASSERT_NE(m_window, NO_WINDOW);
    }
    void TearDown() override
    {
        // The window goes before its class, while its procedure can still be called for
        // WM_DESTROY. Draining comes last, so that a leftover quit or thread message does not end
        // the next test's first wait.
        destroy_window(m_window);
        unregister_window_class("TestWindow");
        drain();
    }

    WindowHandle m_window { NO_WINDOW };
};

}

TEST_F(MessageLoopTest, WindowsGetCreateAndDestroyAndTheirClassName)
{
    EXPECT_EQ(window_class_name(m_window), "TestWindow");
    // One entry right after SetUp() shows that WM_CREATE reaches the procedure during
    // create_window(), with no message loop running.
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].number, WM_CREATE);
    // A class name can be registered only once; the second attempt fails even with the same
    // procedure.
    EXPECT_FALSE(register_window_class(WindowClass { "TestWindow", 0, &recording_procedure }));
    EXPECT_EQ(create_window("NoSuchClass", "x"), NO_WINDOW);

    WindowHandle other = create_window("TestWindow", "other");
    // Posted but never read, so that destroying the window has something to remove from the queue.
    ASSERT_TRUE(post_message(other, WM_USER + 1, 0, 0));
    ASSERT_TRUE(destroy_window(other));
    EXPECT_EQ(received().back().number, WM_DESTROY);
    EXPECT_EQ(received().back().window, other);
    // Its queued message went with it, and nothing more can be posted to it.
    Message message;
    EXPECT_FALSE(peek_message(message));
    EXPECT_FALSE(post_message(other, WM_USER + 1, 0, 0));
    EXPECT_FALSE(is_window(other));
    EXPECT_NE(create_window("TestWindow", "again"), other) << "handles are never reused";
}

TEST_F(MessageLoopTest, MessagesComeInPostedOrderAndDispatchReachesTheProcedure)
{
    int data = 7;
    set_window_data(m_window, &data);
    EXPECT_EQ(window_data(m_window), &data);

    post_message(m_window, WM_USER + 1, 10, 0);
    post_thread_message(WM_USER + 0x21, 0, 0);
    post_message(m_window, WM_USER + 99, 20, 0);

    std::vector<uint32_t> numbers;
    Message message;
    while (peek_message(message)) {
        numbers.push_back(message.number);
        translate_message(message);
        if (message.number == WM_USER + 99) {
            // dispatch_message() hands back what the window's procedure returned.
            EXPECT_EQ(dispatch_message(message), 1234);
        } else {
            dispatch_message(message);
        }
    }
    EXPECT_EQ(numbers, (std::vector<uint32_t> { WM_USER + 1, WM_USER + 0x21, WM_USER + 99 }));
    // The thread message has no window, so no procedure saw it.
    ASSERT_EQ(received().size(), 3u);
    // Entry 0 is the WM_CREATE from SetUp(), so the two window messages are entries 1 and 2.
    EXPECT_EQ(received()[1].wparam, 10u);
    EXPECT_EQ(received()[2].wparam, 20u);
    // Sending returns the procedure's answer directly, without a trip through the queue.
    EXPECT_EQ(send_message(m_window, WM_USER + 99, 0, 0), 1234);
}

TEST_F(MessageLoopTest, AMessageCarriesThePostingTimeOrTheTimeItsEventHappened)
{
    const uint32_t before = tick_count();
    post_message(m_window, WM_USER + 1, 0, 0);
    // An event read late keeps its own time, even one from before the counter wrapped.
    post_message_at(m_window, WM_USER + 2, 0, 0, before - 300);
    // This time lies 16 milliseconds before the counter wraps to 0 and must come back unchanged.
    post_message_at(m_window, WM_USER + 3, 0, 0, 0xFFFFFFF0u);
    Message message;
    ASSERT_TRUE(peek_message(message));
    EXPECT_EQ(message.number, WM_USER + 1);
    // Both sides are distances from the same start, so the comparison holds even if the counter
    // wraps during the test. Comparing the raw times would not.
    EXPECT_LE(message.time - before, tick_count() - before);
    ASSERT_TRUE(peek_message(message));
    EXPECT_EQ(message.number, WM_USER + 2) << "the earlier time does not move it ahead";
    EXPECT_EQ(message.time, before - 300);
    ASSERT_TRUE(peek_message(message));
    EXPECT_EQ(message.time, 0xFFFFFFF0u);
    EXPECT_FALSE(post_message_at(WindowHandle { 999999 }, WM_USER, 0, 0, before)) << "no such window";
}

TEST_F(MessageLoopTest, GetMessageSleepsUntilAnotherThreadPosts)
{
    auto start = std::chrono::steady_clock::now();
    // The thread gets its own copy of the handle. Its delay gives this thread time to fall asleep
    // first, so that the post has to wake it.
    std::thread poster([window = m_window] {
        std::this_thread::sleep_for(50ms);
        post_message(window, WM_USER + 5, 42, 0);
    });
    Message message;
    ASSERT_TRUE(get_message(message));
    poster.join();
    EXPECT_EQ(message.number, WM_USER + 5);
    EXPECT_EQ(message.wparam, 42u);
    EXPECT_EQ(message.window, m_window);
    // The lower bound shows that the call really waited; it is 5 ms under the delay to allow for
    // coarse clocks.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
}

TEST_F(MessageLoopTest, AFilteredWaitLeavesOtherMessagesQueuedInOrder)
{
    post_message(m_window, WM_USER + 1, 1, 0);
    post_thread_message(WM_USER + 2, 2, 0);
    std::thread poster([window = m_window] {
        std::this_thread::sleep_for(20ms);
        post_message(window, WM_USER + 3, 3, 0);
        post_message(window, WM_USER + 5, 5, 0);
    });
    Message message;
    // Equal limits let a single number through. Messages 1 and 2 are queued already, and 3 may
    // wake the wait, but none of them may end it or be lost.
    ASSERT_TRUE(get_message(message, m_window, WM_USER + 5, WM_USER + 5));
    poster.join();
    EXPECT_EQ(message.wparam, 5u);

    std::vector<uintptr_t> rest;
    while (peek_message(message))
        rest.push_back(message.wparam);
    // Message 3 was queued during the wait and still stands behind 1 and 2, so skipping messages
    // does not reorder them.
    EXPECT_EQ(rest, (std::vector<uintptr_t> { 1, 2, 3 }));
}

TEST_F(MessageLoopTest, QuitComesAfterPostedMessagesAndAFilteredWaitLeavesItPending)
{
    // Posted before the ordinary message on purpose: the quit must still be read after it.
    post_quit_message(3);
    post_message(m_window, WM_USER + 1, 0, 0);

    // A wait for another message reports the quit without taking it.
    Message message;
    // False means a quit, even when the filter does not cover WM_QUIT. Otherwise a nested wait for
    // a message that never comes could not end when the program closes.
    EXPECT_FALSE(get_message(message, m_window, WM_USER + 5, WM_USER + 5));
    EXPECT_EQ(message.number, WM_QUIT);

    ASSERT_TRUE(get_message(message));
    EXPECT_EQ(message.number, WM_USER + 1);
    EXPECT_FALSE(get_message(message));
    EXPECT_EQ(message.number, WM_QUIT);
    // The exit code given to post_quit_message() arrives as wparam.
    EXPECT_EQ(message.wparam, 3u);
    EXPECT_FALSE(peek_message(message)) << "the quit is taken once";
}

TEST_F(MessageLoopTest, WindowTimersReachTheProcedureUntilKilled)
{
    ASSERT_TRUE(set_timer(m_window, 7, 20));
    auto start = std::chrono::steady_clock::now();
    Message message;
    ASSERT_TRUE(get_message(message));
    EXPECT_EQ(message.number, WM_TIMER);
    EXPECT_EQ(message.wparam, 7u);
    // The timer is set before the clock is read, so the measured time can fall a little short of
    // 20 ms; 15 leaves room for that.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 15ms);
    dispatch_message(message);
    EXPECT_EQ(received().back().number, WM_TIMER);

    // Periodic: it comes again.
    ASSERT_TRUE(get_message(message));
    EXPECT_EQ(message.number, WM_TIMER);

    // Restarting moves its due time; killing it stops it.
    ASSERT_TRUE(set_timer(m_window, 7, 1000));
    std::this_thread::sleep_for(40ms);
    EXPECT_FALSE(peek_message(message));
    EXPECT_TRUE(kill_timer(m_window, 7));
    // The second call finds no timer and says so.
    EXPECT_FALSE(kill_timer(m_window, 7));
}

TEST_F(MessageLoopTest, PostedMessagesGoBeforeADueTimer)
{
    set_timer(m_window, 1, 1);
    // After 5 ms the 1 ms timer is overdue before the message is even posted, so arrival order
    // cannot explain why the message is read first.
    std::this_thread::sleep_for(5ms);
    post_message(m_window, WM_USER + 1, 0, 0);
    Message message;
    ASSERT_TRUE(peek_message(message));
    EXPECT_EQ(message.number, WM_USER + 1);
    ASSERT_TRUE(peek_message(message));
    EXPECT_EQ(message.number, WM_TIMER);
    kill_timer(m_window, 1);
}

TEST_F(MessageLoopTest, WindowsOfAnotherThreadGetTheirMessagesThere)
{
    std::mutex lock;
    std::condition_variable ready;
    WindowHandle worker_window = NO_WINDOW;
    uint32_t worker_got = 0;
    std::thread worker([&] {
        // A window belongs to the thread that creates it, so it has to be made in here for its
        // messages to land in the worker's queue.
        WindowHandle window = create_window("TestWindow", "worker");
        {
            std::lock_guard guard(lock);
            worker_window = window;
        }
        ready.notify_one();
        Message message;
        if (get_message(message))
            worker_got = message.number;
        // Destroyed on its own thread, and before TearDown() unregisters the class it uses.
        destroy_window(window);
    });
    {
        std::unique_lock guard(lock);
        // The condition is checked before sleeping, so nothing is missed if the worker has already
        // signalled.
        ready.wait(guard, [&] { return worker_window != NO_WINDOW; });
    }
    EXPECT_FALSE(set_timer(worker_window, 1, 10)) << "only the owning thread sets a window's timers";
    post_message(worker_window, WM_USER + 8, 0, 0);
    worker.join();
    // worker_got needs no lock, because join() makes the worker's write visible here.
    EXPECT_EQ(worker_got, WM_USER + 8);
    Message message;
    EXPECT_FALSE(peek_message(message)) << "nothing reached this thread's queue";
}

namespace {

// A stand-in for SDL's queue: events are counted, waits are woken by a flag.
class FakeEventSource final : public EventSource {
public:
    explicit FakeEventSource(WindowHandle window) : m_window(window) { }

    // The count is taken under the lock, but the posting happens outside it: a post may call
    // wake(), which takes the same mutex, and a std::mutex locked twice by one thread can hang.
    // Setting the count to 0 at once gives one message for each event.
    void pump() override
    {
        int pending;
        {
            std::lock_guard guard(m_lock);
            pending = m_pending;
            m_pending = 0;
        }
        for (; pending > 0; --pending)
            post_message(m_window, WM_KEYDOWN, 0x41, 0);
    }
    // A negative time-out sleeps until something happens. Since the condition looks at the flag
    // and the count, a wake or an event that came just before the call ends the wait at once.
    void wait(int timeout_ms) override
    {
        std::unique_lock guard(m_lock);
        ++waits;
        auto done = [&] { return m_woken || m_pending > 0; };
        if (timeout_ms < 0)
            m_signal.wait(guard, done);
        else
            m_signal.wait_for(guard, std::chrono::milliseconds(timeout_ms), done);
        // The wake is used up here, or the next wait would return at once. Pending events stay
        // counted, because only pump() turns them into messages.
        m_woken = false;
    }
    void wake() override
    {
        std::lock_guard guard(m_lock);
        m_woken = true;
        ++wakes;
        m_signal.notify_one();
    }
    // Signals without touching the wake count, so that wakes shows only the calls that came
    // through wake().
    void add_event()
    {
        std::lock_guard guard(m_lock);
        ++m_pending;
        m_signal.notify_one();
    }

    // Atomic because the test reads the counters without the lock.
    std::atomic<int> waits { 0 };
    std::atomic<int> wakes { 0 };

private:
    WindowHandle m_window;
    std::mutex m_lock;
    std::condition_variable m_signal;
    int m_pending { 0 };
    bool m_woken { false };
};

}

TEST_F(MessageLoopTest, AnEventSourceFeedsTheLoopAndSleepsForIt)
{
    FakeEventSource source(m_window);
    // The loop now uses an object on this test's stack, so it has to be taken out again before the
    // test returns.
    set_event_source(&source);

    // An outside event wakes the sleeping loop and arrives as a message.
    std::thread typist([&] {
        std::this_thread::sleep_for(20ms);
        source.add_event();
    });
    Message message;
    ASSERT_TRUE(get_message(message));
    typist.join();
    EXPECT_EQ(message.number, WM_KEYDOWN);
    EXPECT_GE(source.waits.load(), 1);

    // A message posted by another thread wakes the source's sleep.
    std::thread poster([window = m_window] {
        std::this_thread::sleep_for(20ms);
        post_message(window, WM_USER + 5, 0, 0);
    });
    ASSERT_TRUE(get_message(message));
    poster.join();
    EXPECT_EQ(message.number, WM_USER + 5);
    // The post came from a thread that does not sleep in the source, so the loop itself must have
    // called wake().
    EXPECT_GE(source.wakes.load(), 1);

    // The source sleeps only until the next timer.
    set_timer(m_window, 2, 15);
    // No event or post is coming, so this returns only if the loop gives the source the time left
    // until the timer. With an endless wait the test would hang.
    ASSERT_TRUE(get_message(message));
    EXPECT_EQ(message.number, WM_TIMER);
    kill_timer(m_window, 2);
    // Done while the source still exists, since TearDown() goes on reading messages.
    set_event_source(nullptr);
}

TEST_F(MessageLoopTest, WaitingForAMessageEndsWithWhateverComesFirstAndTakesNothing)
{
    Message message;
    // Nothing comes: the wait lasts its time-out.
    auto start = std::chrono::steady_clock::now();
    // False means that the time ran out with nothing to read. A time-out of 0 only looks and
    // returns at once.
    EXPECT_FALSE(wait_message(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 25ms);
    EXPECT_FALSE(wait_message(0));

    // A timer due long before the time-out ends the wait at its due time; the timer is read after.
    set_timer(m_window, 3, 20);
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_message(5000));
    // The bound lies far above the timer's 20 ms and far below the 5000 ms time-out, so it shows
    // which of them ended the wait even on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    ASSERT_TRUE(peek_message(message));
    EXPECT_EQ(message.number, WM_TIMER);
    kill_timer(m_window, 3);

    // A quit waiting is something to read.
    post_quit_message(4);
    EXPECT_TRUE(wait_message(5000));
    // Takes the quit out. While it was pending, each later wait would return at once and prove
    // nothing.
    EXPECT_FALSE(get_message(message));

    // Another thread's post and an outside event wake a sleeping source at once.
    FakeEventSource source(m_window);
    set_event_source(&source);
    std::thread poster([window = m_window] {
        std::this_thread::sleep_for(20ms);
        post_message(window, WM_USER + 6, 0, 0);
    });
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_message(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    poster.join();
    // wait_message() left the message in the queue. Reading it here empties the queue, so the next
    // wait has to sleep for the outside event.
    ASSERT_TRUE(peek_message(message));
    EXPECT_EQ(message.number, WM_USER + 6);

    std::thread typist([&] {
        std::this_thread::sleep_for(20ms);
        source.add_event();
    });
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_message(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    typist.join();
    ASSERT_TRUE(peek_message(message));
    // The event was only a count in the source; it has become a key message by the time the queue
    // is read.
    EXPECT_EQ(message.number, WM_KEYDOWN);
    // With the source too, nothing coming means the time-out.
    EXPECT_FALSE(wait_message(20));
    set_event_source(nullptr);
}
