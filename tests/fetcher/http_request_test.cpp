// The HTTP engine against a real server on loopback: chunks, status, length and range headers,
// redirects, the body limit, failures to connect, and stopping a transfer midway.

#include "fetcher/HTTPRequest.h"
#include "fetcher/TransferWorker.h"
#include "runtime/FrameworkApplication.h"
#include "tests/fetcher/FetcherTesting.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

// Records every listener call. Like the fetcher's loader, it destroys the request in on_failed
// and on_finished.
class RecordingListener : public HTTPRequestListener {
public:
    // Owned here, while the request keeps a pointer back to this listener. Reset inside the two
    // closing callbacks, or by a test that cancels.
    std::unique_ptr<HTTPRequest> request;
    std::vector<std::pair<double, std::string>> progress;
    // One entry for each on_data call, including the empty first one.
    std::vector<uint32_t> chunk_sizes;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<uint32_t> content_lengths;
    // First byte, last byte and total, in the order on_range receives them.
    std::vector<std::array<uint32_t, 3>> ranges;
    // What on_range returns: false measures progress against the total of the range, true against
    // the part alone. Set it before start.
    bool range_answer { false };
    int failed { 0 };
    int finished { 0 };
    std::string body;
    std::string failure;

    // Tests wait on this instead of on request, because the counters still tell how the transfer
    // ended after the request is gone.
    bool done() const { return failed + finished > 0; }

    void start(const String& url)
    {
        // Creating and sending are separate steps, so request already holds the pointer when a
        // callback compares it with r, even one that comes before send_request returns.
        request = std::make_unique<HTTPRequest>(url, u"GET", this, u"UserAgent");
        request->send_request(ByteBuffer());
    }

    void on_progress(HTTPRequest* r, double fraction, const String& status) override
    {
        EXPECT_EQ(r, request.get());
        progress.emplace_back(fraction, to_utf8(status));
    }
    void on_failed(HTTPRequest* r) override
    {
        EXPECT_EQ(r, request.get());
        ++failed;
        // Copied before the reset, which destroys r.
        failure = to_utf8(r->failure());
        request.reset();
    }
    void on_finished(HTTPRequest* r, const ByteBuffer& data) override
    {
        EXPECT_EQ(r, request.get());
        ++finished;
        // Copied before the reset, so nothing here depends on data outliving the request.
        body = std::string(data.view());
        request.reset();
    }
    bool on_data(HTTPRequest*, const ByteBuffer& chunk) override
    {
        chunk_sizes.push_back(chunk.size());
        // With false the request still gathers the whole body for on_finished, which the tests
        // compare with what the server sent.
        return false;
    }
    void on_header(HTTPRequest*, const String& name, const String& value) override
    {
        headers.emplace_back(to_utf8(name), to_utf8(value));
    }
    void on_content_length(HTTPRequest*, uint32_t length) override { content_lengths.push_back(length); }
    bool on_range(HTTPRequest*, uint32_t first, uint32_t last, uint32_t total) override
    {
        ranges.push_back({ first, last, total });
        return range_answer;
    }

    // Compares exactly, and names arrive in lower case: a server's "Content-Range" is found as
    // "content-range". A capital letter in the argument would make each check for absence pass
    // without meaning.
    bool has_header(const std::string& name) const
    {
        for (const auto& header : headers) {
            if (header.first == name)
                return true;
        }
        return false;
    }
};

// Since 7 and 26 share no factor, each block of 26 bytes holds all the letters, and i / 26 shifts
// every block by one: byte 0 is 'a', byte 1 'h', byte 26 'b'. The text repeats only after 676
// bytes, so most lost or swapped pieces show up in a comparison.
std::string pattern(size_t length)
{
    std::string text(length, ' ');
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return text;
}

class HTTPRequestTest : public ::testing::Test {
protected:
    // Runs after the members are built, so the folders exist by the time logging is turned on.
    HTTPRequestTest() { enable_log(); }
    // Gives workers that were given up as much as five seconds to end, so that they do not run on
    // into the next test. The body runs before the members are destroyed, so the server and the
    // application are still there meanwhile.
    ~HTTPRequestTest() override { TransferWorker::wait_for_abandoned_workers(5.0); }

    bool run(RecordingListener& listener, double seconds = 15.0)
    {
        // Listener calls are delivered while this pumps, on the test's own thread. The default of
        // 15 seconds is longer than the engine's ten seconds of allowed silence, so a stuck
        // transfer is reported as failed before the pump gives up.
        return pump_until([&] { return listener.done(); }, seconds);
    }
    std::string log() const { return log_text(m_folders, "Nimbor"); }

    // Members are destroyed from last to first: the server goes before the application, and the
    // folders outlast both.
    TestFolders m_folders { "Nimbor" };
    framework::Application m_application { u"Weather" };
    LoopbackServer m_server;
};

TEST_F(HTTPRequestTest, ABodyLongerThanTwoChunksArrivesInChunksAndWhole)
{
    const std::string feed = pattern(20000);
    m_server.Get("/forecastrss", [&](const httplib::Request& request, httplib::Response& response) {
        // These checks run in the server's handler, and a failure there still counts against this
        // test.
        EXPECT_EQ(request.get_param_value("p"), "SZXX0033");
        EXPECT_EQ(request.get_param_value("u"), "c");
        EXPECT_EQ(request.get_header_value("User-Agent"), "UserAgent");
        response.set_content(feed, "text/xml");
    });
    RecordingListener listener;
    listener.start(m_server.url("/forecastrss?p=SZXX0033&u=c"));
    ASSERT_TRUE(run(listener));

    EXPECT_EQ(listener.finished, 1);
    EXPECT_EQ(listener.failed, 0);
    EXPECT_EQ(listener.body, feed);
    // More than two chunks of body means at least three with data, plus the empty one in front.
    ASSERT_GE(listener.chunk_sizes.size(), 4u);
    EXPECT_EQ(listener.chunk_sizes.front(), 0u) << "the first chunk is the empty one";
    uint32_t total = 0;
    // Starts at 1 to pass over the empty chunk.
    for (size_t i = 1; i < listener.chunk_sizes.size(); ++i) {
        EXPECT_GT(listener.chunk_sizes[i], 0u);
        EXPECT_LE(listener.chunk_sizes[i], TransferWorker::CHUNK_SIZE);
        total += listener.chunk_sizes[i];
    }
    EXPECT_EQ(total, feed.size());

    // The length comes as on_content_length, never as a plain header, and progress rises to 1.
    EXPECT_EQ(listener.content_lengths, std::vector<uint32_t> { 20000 });
    EXPECT_FALSE(listener.has_header("content-length"));
    EXPECT_TRUE(listener.has_header("content-type"));
    // The opening 0, at least one step during the body, and the closing 1.
    ASSERT_GE(listener.progress.size(), 3u);
    EXPECT_EQ(listener.progress.front(), std::make_pair(0.0, std::string("ServerBusy")));
    EXPECT_EQ(listener.progress.back(), std::make_pair(1.0, std::string("ServerSuccess")));
    for (size_t i = 1; i < listener.progress.size(); ++i)
        EXPECT_GE(listener.progress[i].first, listener.progress[i - 1].first);

    std::string text = log();
    EXPECT_NE(text.find("Request constructed at "), std::string::npos);
    EXPECT_NE(text.find("HTTPRequest::send_request 4\nRequest sent at "), std::string::npos);
    EXPECT_NE(text.find("Examining cellcore.dll\n"), std::string::npos);
    EXPECT_EQ(text.find(" found\n"), std::string::npos) << "no connection manager here";
    EXPECT_NE(text.find("HTTP Header content-type: text/xml\n"), std::string::npos);
    EXPECT_NE(text.find("HTTPRequestImpl::RunL before data cycle\n"), std::string::npos);
    EXPECT_NE(text.find(" Success at "), std::string::npos);
    EXPECT_NE(text.find("~HTTPRequestImpl() finish at "), std::string::npos);
}

TEST_F(HTTPRequestTest, AFailedStatusEndsWithServerBusyAndReleasesTheWaitingWorker)
{
    m_server.Get("/forecastrss", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("no such city", "text/plain");
    });
    RecordingListener listener;
    listener.start(m_server.url("/forecastrss?p=XXXX0000&u=c"));
    ASSERT_TRUE(run(listener));

    EXPECT_EQ(listener.failed, 1);
    EXPECT_EQ(listener.finished, 0);
    EXPECT_TRUE(listener.chunk_sizes.empty()) << "no body is delivered";
    // A bad status ends with "ServerBusy", while a transfer that breaks down or never connects
    // ends with "ServerSendFailed".
    EXPECT_EQ(listener.progress.back(), std::make_pair(1.0, std::string("ServerBusy")));
    // "no such city" is 12 bytes long. The headers are reported even though the status already
    // means failure and the body is withheld.
    EXPECT_EQ(listener.content_lengths, std::vector<uint32_t> { 12 });

    // The worker waited after the headers message; the destruction's termination flag and
    // wake-up let it end without another word.
    std::string text = log();
    EXPECT_NE(text.find("HTTPRequestImpl::RunL() id="), std::string::npos);
    EXPECT_NE(text.find("HTTP Header "), std::string::npos);
    EXPECT_NE(text.find("~HTTPRequestImpl() after wait_termination at "), std::string::npos);
    EXPECT_EQ(text.find(" Break at "), std::string::npos);
    EXPECT_EQ(text.find(" Success at "), std::string::npos);
    EXPECT_EQ(text.find("before data cycle"), std::string::npos);
    EXPECT_NE(text.find(" failed: the server answered \"HTTP/1.1 404 Not Found\"\n"), std::string::npos)
        << "the log says what the server answered";
}

TEST_F(HTTPRequestTest, AnOversizedHeaderFailsAndTheLogSaysSo)
{
    // One line under libcurl's own line limit but over the header's limit, and one line over
    // libcurl's limit (which libcurl itself reports as "Out of memory").
    struct Case {
        size_t value_length;
        const char* said;
    };
    // The value alone exceeds each limit by 10 bytes, so the header's name and the other headers
    // need no counting.
    const Case cases[] = {
        { TransferWorker::MAX_HEADER_SIZE + 10, "larger than 65536 bytes" },
        { CURL_MAX_HTTP_HEADER + 10, "larger than libcurl takes" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value_length);
        const std::string value(c.value_length, 'a');
        m_server.Get("/big", [&](const httplib::Request&, httplib::Response& response) {
            response.set_header("X-Big", value);
            response.set_content("<rss/>", "text/xml");
        });
        RecordingListener listener;
        listener.start(m_server.url("/big"));
        ASSERT_TRUE(run(listener));
        EXPECT_EQ(listener.failed, 1);
        EXPECT_EQ(listener.finished, 0);
        // The same reason must reach both the listener, through failure(), and the log.
        EXPECT_NE(listener.failure.find(std::string("the answer's header is ") + c.said), std::string::npos) << listener.failure;
        std::string text = log();
        EXPECT_NE(text.find(std::string(" header ") + c.said), std::string::npos);
        EXPECT_EQ(text.find("Out of memory"), std::string::npos);
    }
}

TEST_F(HTTPRequestTest, AContentRangeSetsTheLengthTheListenerChooses)
{
    struct Case {
        const char* range;
        bool answer;
        double fraction; // after the 100 bytes of the body
        bool as_range;
    };
    // The fraction counts received bytes only and does not add the offset: 100 of 500 gives 0.2,
    // not 0.4. In the last case no total can be read from the header, so the body's own length of
    // 100 is the measure and the fraction is 1.
    const Case cases[] = {
        { "bytes 100-199/500", false, 100.0 / 500.0, true }, // the whole is 500, from offset 100
        { "bytes 100-199/500", true, 1.0, true },            // the listener takes the part as all
        { "bytes */500", false, 1.0, false },                 // not a range of three numbers
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        // A path for each case, because handlers registered earlier stay in the server along with
        // the references they captured.
        std::string path = "/part/" + std::to_string(++number);
        m_server.Get(path, [&](const httplib::Request&, httplib::Response& response) {
            response.status = 206;
            response.set_header("Content-Range", c.range);
            response.set_content(pattern(100), "application/octet-stream");
        });
        RecordingListener listener;
        listener.range_answer = c.answer;
        listener.start(m_server.url(path));
        ASSERT_TRUE(run(listener));
        EXPECT_EQ(listener.finished, 1);
        EXPECT_EQ(listener.body, pattern(100));
        // A header that parses as a range goes to on_range alone; one that does not is handed on
        // like any other header.
        EXPECT_EQ(listener.has_header("content-range"), !c.as_range);
        if (c.as_range) {
            ASSERT_EQ(listener.ranges.size(), 1u);
            EXPECT_EQ(listener.ranges[0], (std::array<uint32_t, 3> { 100, 199, 500 }));
        }
        // The progress after the one chunk, before the closing 1.0 of the success.
        ASSERT_GE(listener.progress.size(), 3u);
        // The last entry is the closing 1.0 whatever the range said, so the one before it shows
        // the length that was chosen.
        EXPECT_DOUBLE_EQ(listener.progress[listener.progress.size() - 2].first, c.fraction);
    }
}

TEST_F(HTTPRequestTest, RedirectsAreFollowedFiveTimesAtMostAndOnlyToHttp)
{
    m_server.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        // Skips the five characters of "/hop/", so "/hop/5" yields 5, the number of redirects
        // still to come.
        int left = std::stoi(request.path.substr(5));
        if (left == 0)
            response.set_content("arrived", "text/plain");
        else
            response.set_redirect("/hop/" + std::to_string(left - 1));
    });
    m_server.Get("/elsewhere", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("ftp://127.0.0.1/feed");
    });

    RecordingListener five;
    // Five redirects lead from /hop/5 to /hop/0, so the sixth request gets the text. Starting at
    // /hop/6 needs one redirect more than is allowed.
    five.start(m_server.url("/hop/5"));
    ASSERT_TRUE(run(five));
    EXPECT_EQ(five.finished, 1);
    EXPECT_EQ(five.body, "arrived");

    RecordingListener six;
    six.start(m_server.url("/hop/6"));
    ASSERT_TRUE(run(six));
    EXPECT_EQ(six.failed, 1);

    RecordingListener other_scheme;
    other_scheme.start(m_server.url("/elsewhere"));
    ASSERT_TRUE(run(other_scheme));
    // Fails at the first redirect, so it is the ftp scheme that is refused here and not the count.
    EXPECT_EQ(other_scheme.failed, 1);
}

TEST_F(HTTPRequestTest, ABodyOverTheLimitFailsWithOrWithoutALength)
{
    // One byte over the limit, so a check that is off by one would let it through.
    const std::string big = pattern(TransferWorker::MAX_BODY_SIZE + 1);
    m_server.Get("/sized", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(big, "text/xml");
    });
    m_server.Get("/streamed", [&](const httplib::Request&, httplib::Response& response) {
        // A chunked answer has no Content-Length, so the limit can be noticed only by counting
        // bytes as they arrive. The provider runs after the handler has returned and may refer
        // only to things that live longer, such as big.
        response.set_chunked_content_provider("text/xml", [&](size_t offset, httplib::DataSink& sink) {
            // offset is the number of bytes written so far. Checking stopping as well keeps an
            // unfinished answer from holding up the server's shutdown.
            if (offset >= big.size() || m_server.stopping) {
                sink.done();
                return true;
            }
            size_t n = std::min<size_t>(50000, big.size() - offset);
            // Returns false once the client has hung up, which ends the provider early when the
            // request gives up at the limit.
            return sink.write(big.data() + offset, n);
        });
    });
    for (const char* path : { "/sized", "/streamed" }) {
        SCOPED_TRACE(path);
        RecordingListener listener;
        listener.start(m_server.url(path));
        ASSERT_TRUE(run(listener));
        EXPECT_EQ(listener.failed, 1);
        EXPECT_EQ(listener.finished, 0);
        EXPECT_EQ(listener.progress.back(), std::make_pair(1.0, std::string("ServerSendFailed")));
    }

    // Exactly at the limit is still a body.
    m_server.Get("/limit", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(big.substr(0, TransferWorker::MAX_BODY_SIZE), "text/xml");
    });
    RecordingListener limit;
    limit.start(m_server.url("/limit"));
    ASSERT_TRUE(run(limit));
    EXPECT_EQ(limit.finished, 1);
    // Together with the cases above this fixes the boundary: MAX_BODY_SIZE bytes pass and one more
    // fails.
    EXPECT_EQ(limit.body.size(), TransferWorker::MAX_BODY_SIZE);
}

TEST_F(HTTPRequestTest, ARefusedConnectionFailsWithServerSendFailed)
{
    RecordingListener listener;
    // Nothing listens on that port, so the transfer fails before there is a status or a header.
    listener.start(from_utf8("http://127.0.0.1:" + std::to_string(closed_port()) + "/forecastrss?p=SZXX0033&u=c"));
    ASSERT_TRUE(run(listener));
    EXPECT_EQ(listener.failed, 1);
    EXPECT_EQ(listener.finished, 0);
    EXPECT_EQ(listener.progress.back(), std::make_pair(1.0, std::string("ServerSendFailed")));
}

TEST_F(HTTPRequestTest, AnAddressThatIsNotHttpFailsAtOnce)
{
    for (const char16_t* url : { u"ftp://127.0.0.1/feed", u"file:///etc/passwd", u"not an address", u"http://" }) {
        SCOPED_TRACE(to_utf8(url));
        RecordingListener listener;
        // Built by hand instead of through start, because has_transfer must be checked between
        // creating and sending.
        listener.request = std::make_unique<HTTPRequest>(url, u"GET", &listener, u"UserAgent");
        EXPECT_FALSE(listener.request->has_transfer());
        // on_failed destroys the request while this call is still running, so send_request may not
        // touch its own members after telling the listener, and listener.request is null
        // afterwards.
        EXPECT_FALSE(listener.request->send_request(ByteBuffer()));
        EXPECT_EQ(listener.failed, 1) << "told before send_request returns";
        // Even a request that never had a transfer reports its start before the closing failure.
        ASSERT_EQ(listener.progress.size(), 2u);
        EXPECT_EQ(listener.progress[1], std::make_pair(1.0, std::string("ServerSendFailed")));
    }
}

TEST_F(HTTPRequestTest, DestroyingATransferMidwayStopsItsWorkerSoon)
{
    // One full chunk, so there is data to deliver before the server falls silent.
    std::string first = pattern(TransferWorker::CHUNK_SIZE);
    m_server.Get("/stalls", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/xml", [&](size_t offset, httplib::DataSink& sink) {
            if (offset == 0)
                return sink.write(first.data(), first.size());
            // Then nothing more, until the test ends.
            while (!m_server.stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Ends the unfinished answer once the server is stopping.
            return false;
        });
    });
    RecordingListener listener;
    listener.start(m_server.url("/stalls"));
    // The empty chunk and one with data: the transfer is then in the middle of its body, waiting
    // for more.
    ASSERT_TRUE(pump_until([&] { return listener.chunk_sizes.size() >= 2; }, 10.0));

    auto before = std::chrono::steady_clock::now();
    // Destroyed from outside any callback, so the destructor has to cancel a transfer that is
    // still running and stop its worker.
    listener.request.reset();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    // Far below the ten seconds of silence that end a transfer anyway, so passing shows that
    // cancelling, not the timeout, stopped it.
    EXPECT_LT(seconds, 3.0);
    // A cancelled transfer says nothing more to its listener.
    pump_until([] { return false; }, 0.2);
    // The pump just before has a condition that never holds, so it runs its full 0.2 seconds and
    // would deliver a message still queued from the worker.
    EXPECT_EQ(listener.failed + listener.finished, 0);
    std::string text = log();
    EXPECT_NE(text.find("DoCancel id="), std::string::npos);
    EXPECT_NE(text.find("~HTTPRequestImpl() finish at "), std::string::npos);
}

} // namespace
