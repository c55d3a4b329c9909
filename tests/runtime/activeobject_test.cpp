// The active-object scheduler: ready-list order, one wake-up for many notifications, Cancel
// waiting for the notify without running RunL, the one-shot timers on the shared window timer,
// and every misuse ending the process with its log line.

#include "runtime/ActiveObject.h"
#include "runtime/FrameworkApplication.h"
#include "runtime/Log.h"
#include "runtime/Registry.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// An active object that records its RunL calls and lets the test choose what DoCancel does.
class Probe final : public CActive {
public:
    // Several probes can share one `runs` vector, and the tags in it then give the order of their
    // RunL calls. Without a vector only the counts are kept.
    explicit Probe(std::vector<int>* runs = nullptr, int tag = 0) : m_runs(runs), m_tag(tag) { }
    void RunL() override
    {
        // Counted before the callback, so `on_run` already sees the current call included.
        ++run_count;
        if (m_runs)
            m_runs->push_back(m_tag);
        if (on_run)
            on_run();
    }
    void DoCancel() override
    {
        // With no `on_cancel` set nothing completes the wait from here, so a Cancel of an active
        // probe then depends on a notify from elsewhere.
        ++cancel_count;
        if (on_cancel)
            on_cancel();
    }

    int run_count { 0 };
    int cancel_count { 0 };
    std::function<void()> on_run;
    std::function<void()> on_cancel;

private:
    // Borrowed from the test, and must outlive the probe's last run.
    std::vector<int>* m_runs;
    int m_tag;
};

// Counts timer calls and keeps the time of the latest one. Both are recorded before `on_fire`
// runs, because that callback may destroy the timer that is calling.
class CountingClient final : public ActiveTimerClient {
public:
    void on_timer() override
    {
        ++calls;
        fired_at = Clock::now();
        if (on_fire)
            on_fire();
    }
    int calls { 0 };
    Clock::time_point fired_at {};
    std::function<void()> on_fire;
};

// Reads the file anew on each call, so lines written by a child process since the last call are
// included.
std::string log_file_text(const TestFolders& folders)
{
    return TestFolders::read_utf16_file(folders.temp() + "/Weather.txt");
}

// Gives each test its own folders, log setting and application, and reaches the scheduler through
// that application. A test must leave no object active, since taking down the scheduler with one
// still waiting ends the process.
class ActiveObjectTest : public ::testing::Test {
protected:
    // The registry value is written first so that it is in place when the log is fetched and the
    // application starts.
    void SetUp() override
    {
        reg_set_dword(MAKER_KEY, u"Log", 1);
        get_log();
        m_application = std::make_unique<framework::Application>(u"Weather");
    }
    void TearDown() override
    {
        // A wake-up left behind by a Cancel finds an empty ready list; dispatch it all the same.
        dispatch_pending();
        // Only one application may exist at a time, so this one has to go before the next test's
        // SetUp makes another.
        m_application.reset();
    }

    CActiveScheduler& scheduler() { return m_application->scheduler(); }

    // Dispatches what waits now, without waiting; returns the number of wake-ups among them.
    int dispatch_pending()
    {
        // Peeking takes the message off the queue, which is what ends the loop. Messages posted by
        // a handler while it runs are dispatched in the same call.
        int wake_ups = 0;
        platform::Message message;
        while (platform::peek_message(message)) {
            if (message.number == CActiveScheduler::WAKE_UP_MESSAGE)
                ++wake_ups;
            platform::dispatch_message(message);
        }
        return wake_ups;
    }

    // Dispatches until `done` holds or the time is up.
    bool dispatch_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms)
    {
        // Gives false when the time runs out, so callers assert on the result before they look at
        // what should have happened.
        return dispatch_messages_until(done, limit);
    }

    // The misuse runs in a child process, so its changes to memory do not reach this one, but the
    // log file on disk does. The exit code is 0, as for an ordinary end, so the log line is what
    // identifies the misuse. The file is searched as a whole and may hold lines of earlier calls;
    // each expected line must therefore be distinct.
    void expect_exit_with_line(const std::function<void()>& misuse, const std::string& line)
    {
        EXPECT_EXIT(misuse(), ::testing::ExitedWithCode(0), "");
        EXPECT_NE(log_file_text(m_folders).find(line + "\n"), std::string::npos) << line;
    }

    // Declared before the application so that the folders are destroyed after it.
    TestFolders m_folders;
    std::unique_ptr<framework::Application> m_application;
};

}

TEST_F(ActiveObjectTest, TheApplicationNamesTheSchedulersHiddenWindow)
{
    EXPECT_EQ(m_application->window_class_name(), u"MorvaneClass_Weather");
    EXPECT_EQ(scheduler().window_class_name(), "CActiveMorvaneClass_Weather");
    EXPECT_EQ(platform::window_class_name(scheduler().window()), "CActiveMorvaneClass_Weather");
    EXPECT_EQ(&CActiveScheduler::instance(), &scheduler());
    // Ids are handed out in order of construction; the misuse test relies on this to predict the
    // id of an object made in a child process.
    Probe first;
    Probe second;
    EXPECT_EQ(second.id(), first.id() + 1);
}

TEST_F(ActiveObjectTest, OneWakeUpRunsEveryObjectNotifiedBeforeItInNotificationOrder)
{
    std::vector<int> runs;
    Probe a(&runs, 1);
    Probe b(&runs, 2);
    // Activated as a, b but notified as b, a, so the expected { 2, 1 } can only come from the
    // order of notification.
    scheduler().set_active(a);
    scheduler().set_active(b);
    EXPECT_EQ(scheduler().active_counter(), 2);
    std::thread worker([&] {
        scheduler().notify(b);
        scheduler().notify(a);
    });
    // Joining first puts both objects on the ready list before any wake-up is dispatched.
    worker.join();

    platform::Message message;
    // Taken by hand instead of through dispatch_pending(), so that exactly one wake-up is handled
    // before the runs are checked.
    ASSERT_TRUE(platform::peek_message(message));
    EXPECT_EQ(message.number, CActiveScheduler::WAKE_UP_MESSAGE);
    platform::dispatch_message(message);
    EXPECT_EQ(runs, (std::vector<int> { 2, 1 }));
    EXPECT_EQ(scheduler().active_counter(), 0);
    // The second wake-up finds nothing to run.
    EXPECT_EQ(dispatch_pending(), 1);
    EXPECT_EQ(runs.size(), 2u);
}

TEST_F(ActiveObjectTest, ObjectsNotifiedByARunLRunInTheSameWakeUp)
{
    std::vector<int> runs;
    Probe first(&runs, 1);
    Probe second(&runs, 2);
    // Setting an active object active again ends the process, so this callback works only because
    // the scheduler clears the active mark before it calls RunL.
    first.on_run = [&] {
        scheduler().set_active(second);
        scheduler().notify(second);
        // An object may wait again from its own RunL.
        scheduler().set_active(first);
    };
    scheduler().set_active(first);
    scheduler().notify(first);
    platform::Message message;
    ASSERT_TRUE(platform::peek_message(message));
    // One dispatch runs both: `second` joins the ready list while it is being worked through. The
    // wake-up for `second` stays queued and finds nothing to do in TearDown.
    platform::dispatch_message(message);
    EXPECT_EQ(runs, (std::vector<int> { 1, 2 }));
    EXPECT_TRUE(first.is_active());
    // A DoCancel that completes the wait at once: Cancel returns without waiting.
    first.on_cancel = [&] { scheduler().notify(first); };
    // `first` is still waiting from its own RunL and has to be cancelled before it is destroyed.
    // The notify arrives on this same thread from inside DoCancel, so Cancel finds the object
    // ready and takes it off without running it; the run count stays at 1.
    scheduler().Cancel(first);
    EXPECT_FALSE(first.is_active());
    EXPECT_EQ(first.run_count, 1);
}

TEST_F(ActiveObjectTest, CancelWaitsForTheNotifyLeavesOtherMessagesAndRunsOtherReadyObjects)
{
    std::vector<int> runs;
    Probe waiting(&runs, 1);
    Probe bystander(&runs, 2);
    std::mutex lock;
    std::condition_variable asked;
    // Guarded by `lock`. The worker waits on this flag and not on the bare signal, so it does not
    // matter whether DoCancel comes before or after the worker starts waiting.
    bool cancel_asked = false;
    std::thread worker([&] {
        std::unique_lock guard(lock);
        asked.wait(guard, [&] { return cancel_asked; });
        guard.unlock();
        // Keeps the notify back so that Cancel has to wait with nothing ready yet.
        std::this_thread::sleep_for(30ms);
        // Another object completes during the wait; then the cancelled one.
        scheduler().notify(bystander);
        scheduler().notify(waiting);
    });
    // Runs on the test thread inside Cancel and only asks for completion; the notify itself comes
    // later from the worker.
    waiting.on_cancel = [&] {
        std::lock_guard guard(lock);
        cancel_asked = true;
        asked.notify_one();
    };
    scheduler().set_active(waiting);
    scheduler().set_active(bystander);
    // An unrelated message queued ahead of the wake-ups. Cancel has to look for its wake-up
    // without dispatching or reordering this one.
    platform::post_thread_message(platform::WM_USER + 50, 0, 0);

    auto start = Clock::now();
    scheduler().Cancel(waiting);
    worker.join();
    EXPECT_GE(Clock::now() - start, 25ms) << "Cancel returned before the notify";
    EXPECT_EQ(waiting.cancel_count, 1);
    EXPECT_FALSE(waiting.is_active());
    EXPECT_EQ(waiting.run_count, 0);
    // The bystander has been notified by now, but its RunL is left to the normal dispatch, so it
    // still counts as active.
    EXPECT_TRUE(bystander.is_active());

    // The message posted before stays first; the wake-up Cancel took is posted again, so the
    // bystander still runs.
    platform::Message message;
    ASSERT_TRUE(platform::peek_message(message));
    EXPECT_EQ(message.number, platform::WM_USER + 50);
    dispatch_pending();
    EXPECT_EQ(runs, (std::vector<int> { 2 }));
    EXPECT_EQ(scheduler().active_counter(), 0);

    // An idle object: Cancel does nothing at all.
    scheduler().Cancel(waiting);
    // The count stays at 1 from the first Cancel, so DoCancel is not called for an object that is
    // not waiting.
    EXPECT_EQ(waiting.cancel_count, 1);
}

TEST_F(ActiveObjectTest, ATimerOfNoLengthRunsAtTheNextDispatch)
{
    CountingClient client;
    ActiveTimerOwner timer(&client);
    // Less than a millisecond, which counts as no length: the timer completes through an ordinary
    // wake-up and not through the window timer. The client is still called from the dispatch, so
    // code after start() runs first.
    timer.start(0.0004);
    EXPECT_TRUE(timer.is_running());
    EXPECT_EQ(client.calls, 0) << "never from start itself";
    platform::Message message;
    ASSERT_TRUE(platform::peek_message(message));
    EXPECT_EQ(message.number, CActiveScheduler::WAKE_UP_MESSAGE);
    platform::dispatch_message(message);
    EXPECT_EQ(client.calls, 1);
    EXPECT_FALSE(timer.is_running());
}

TEST_F(ActiveObjectTest, TimersShareTheWindowTimerArmedForTheNearestDueTime)
{
    CountingClient late;
    CountingClient soon;
    ActiveTimerOwner late_timer(&late);
    ActiveTimerOwner soon_timer(&soon);
    auto start = Clock::now();
    // The far timer starts first, so the window timer is already armed for 300 ms when the 40 ms
    // one arrives and must be brought forward.
    late_timer.start(0.3);
    soon_timer.start(0.04);
    ASSERT_TRUE(dispatch_until([&] { return late.calls == 1; }));
    EXPECT_EQ(soon.calls, 1);
    EXPECT_LT(soon.fired_at, late.fired_at);
    // One millisecond of slack below the 40 ms asked for. The upper bound of 250 ms lies under the
    // far timer's 300 ms, so a near timer served only along with the far one fails.
    EXPECT_GE(soon.fired_at - start, 39ms);
    EXPECT_LT(soon.fired_at - start, 250ms) << "the window timer was not re-armed for the nearer timer";
    EXPECT_GE(late.fired_at - start, 299ms);

    // Restarting a running timer replaces its due time: one call, at the new time.
    CountingClient restarted;
    ActiveTimerOwner restarted_timer(&restarted);
    restarted_timer.start(5.0);
    restarted_timer.start(0.02);
    // The limit is well below the first due time of five seconds, so only the restarted time can
    // satisfy it.
    ASSERT_TRUE(dispatch_until([&] { return restarted.calls == 1; }, 2000ms));
    // Leaves time for a stray second call to become due before the count is checked again.
    std::this_thread::sleep_for(50ms);
    dispatch_pending();
    EXPECT_EQ(restarted.calls, 1);
}

TEST_F(ActiveObjectTest, StoppingAPendingTimerReturnsAtOnceWithoutCallingItsClient)
{
    CountingClient stopped;
    CountingClient next;
    ActiveTimerOwner stopped_timer(&stopped);
    ActiveTimerOwner next_timer(&next);
    stopped_timer.start(5.0);
    next_timer.start(0.05);

    auto start = Clock::now();
    // The timer is not due for five seconds, so returning within 100 ms shows that stop()
    // completes the wait itself and does not sit it out.
    stopped_timer.stop();
    EXPECT_LT(Clock::now() - start, 100ms);
    EXPECT_FALSE(stopped_timer.is_running());
    // The window timer still serves the other timer...
    ASSERT_TRUE(dispatch_until([&] { return next.calls == 1; }, 2000ms));
    // ...and with no timer left no timer message comes at all.
    auto quiet_until = Clock::now() + 100ms;
    // Polls instead of blocking, because the expected outcome is that no timer message arrives. A
    // window timer left set would keep posting them.
    while (Clock::now() < quiet_until) {
        platform::Message message;
        if (platform::peek_message(message)) {
            EXPECT_NE(message.number, platform::WM_TIMER);
            platform::dispatch_message(message);
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(stopped.calls, 0);
    // Stopping must also end the timer's wait in the scheduler, or the counter would stay above
    // zero.
    EXPECT_EQ(scheduler().active_counter(), 0);
}

TEST_F(ActiveObjectTest, AClientMayDestroyItsTimerFromOnTimer)
{
    CountingClient client;
    auto timer = std::make_unique<ActiveTimerOwner>(&client);
    // The owner is gone by the time on_timer returns, so the code that calls the client must not
    // touch it afterwards.
    client.on_fire = [&] { timer.reset(); };
    timer->start(0.001);
    ASSERT_TRUE(dispatch_until([&] { return client.calls == 1; }));
    EXPECT_EQ(timer, nullptr);

    // Destroying a running timer's owner stops it.
    {
        ActiveTimerOwner dropped(&client);
        dropped.start(0.001);
    }
    // Waits well past the 1 ms due time, so that a timer surviving its owner would have fired and
    // raised the count to 2.
    std::this_thread::sleep_for(20ms);
    dispatch_pending();
    EXPECT_EQ(client.calls, 1);
    EXPECT_EQ(scheduler().active_counter(), 0);
}

TEST_F(ActiveObjectTest, MisuseEndsTheProcessWithItsLogLine)
{
    // Stays idle in this process; the children work on their own copies, so every case starts from
    // an inactive probe.
    Probe probe;
    const std::string id = std::to_string(probe.id());

    expect_exit_with_line([&] { scheduler().notify(probe); },
        "Gluck: Active object " + id + " is not active @ CActiveScheduler::notify()");
    expect_exit_with_line([&] { scheduler().set_active(probe); scheduler().set_active(probe); },
        "Gluck: Object " + id + " is already active @ CActiveScheduler::set_active()");
    // Both notifies are accepted because the object is still active at each. The first ready entry
    // clears the mark and runs it, and the second then finds it inactive, so the process ends
    // during the dispatch and not in notify().
    expect_exit_with_line([&] {
        scheduler().set_active(probe);
        scheduler().notify(probe);
        scheduler().notify(probe);
        dispatch_pending();
    }, "Gluck: Active object " + id + " is not marked active @ CActiveScheduler::process_actives()");
    // The object is created in the child alone and takes the id after the probe's. No earlier case
    // has used up that id here, since ids taken in a child do not count in this process.
    expect_exit_with_line([&] {
        auto* doomed = new Probe;
        scheduler().set_active(*doomed);
        delete doomed;
    }, "Gluck: Active object " + std::to_string(probe.id() + 1) + " is already active @ CActive::~CActive()");
    // One object is waiting when the application takes its scheduler down, hence the 1 in the
    // line. That line has nothing after the @ and its space.
    expect_exit_with_line([&] { scheduler().set_active(probe); m_application.reset(); },
        "Gluck: Some active objects still live while scheduler is terminating active_counter=1 @ ");
    // The fixture's application is still alive, so constructing another one is enough to end the
    // process.
    expect_exit_with_line([&] { framework::Application second(u"Weather"); },
        "Gluck: Singleton is already instantiated @ Singleton::Singleton()");

    // None of it happened here.
    EXPECT_FALSE(probe.is_active());
    EXPECT_EQ(scheduler().active_counter(), 0);
}
