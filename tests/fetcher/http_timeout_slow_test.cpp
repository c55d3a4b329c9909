// The one slow case of the HTTP engine (about ten seconds; its suite is named HTTPRequestSlow,
// so `ctest -E Slow` leaves it out): a server that accepts the connection and then says
// nothing. After 10 seconds without a message the transfer is given up, the listener told, and
// the worker, abandoned rather than killed, ends by itself soon after.

#include "fetcher/HTTPRequest.h"
#include "fetcher/TransferWorker.h"
#include "runtime/FrameworkApplication.h"
#include "tests/fetcher/FetcherTesting.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TimeoutListener : public HTTPRequestListener {
public:
    std::unique_ptr<HTTPRequest> request;
    int failed { 0 };
    int finished { 0 };
    std::string last_status;

    void on_progress(HTTPRequest*, double, const String& status) override { last_status = to_utf8(status); }
    void on_failed(HTTPRequest*) override
    {
        ++failed;
        request.reset();
    }
    void on_finished(HTTPRequest*, const ByteBuffer&) override
    {
        ++finished;
        request.reset();
    }
};

TEST(HTTPRequestSlow, ASilentServerTimesOutAfterTenSeconds)
{
    TestFolders folders("Nimbor");
    enable_log();
    framework::Application application(u"Weather");
    SilentServer silent;

    TimeoutListener listener;
    auto start = std::chrono::steady_clock::now();
    listener.request = std::make_unique<HTTPRequest>(silent.url("/forecastrss?p=SZXX0033&u=c"), u"GET", &listener, u"UserAgent");
    ASSERT_TRUE(listener.request->send_request(ByteBuffer()));
    ASSERT_TRUE(pump_until([&] { return listener.failed + listener.finished > 0; }, 20.0));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(listener.failed, 1);
    EXPECT_EQ(listener.last_status, "ServerSendFailed");
    EXPECT_GE(seconds, 9.9);
    EXPECT_LT(seconds, 12.0);
    std::string text = log_text(folders, "Nimbor");
    EXPECT_NE(text.find("timeout_timer fired at "), std::string::npos);
    EXPECT_NE(text.find("timeout_timer finished at "), std::string::npos);
    // Destroyed from inside on_failed: the destruction does not wait for the abandoned worker.
    EXPECT_EQ(text.find("~HTTPRequestImpl() wait_termination"), std::string::npos);
    EXPECT_NE(text.find("~HTTPRequestImpl() finish at "), std::string::npos);

    // The abandoned worker notices at its next progress call and ends on its own.
    EXPECT_TRUE(TransferWorker::wait_for_abandoned_workers(3.0));
}

} // namespace
