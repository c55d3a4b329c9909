// The loader end to end in this process: codes in, downloads from a loopback feed server,
// forecast files and "Top" values out, and the stop message when the last transfer is over.

#include "fetcher/FetchFailure.h"
#include "fetcher/Forecast.h"
#include "fetcher/StopMessage.h"
#include "fetcher/WLoader.h"
#include "runtime/FrameworkApplication.h"
#include "tests/fetcher/FetcherTesting.h"

#include "tests/support/CityCodes.h"
#include "tests/support/ForecastFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

namespace {

std::string fixture(const std::string& name)
{
    return TestFolders::read_file(std::string(WEATHER_TEST_DATA) + "/fetcher/" + name);
}

// The feed server's handler runs on the server's own threads while the test body pumps messages,
// so what both sides touch sits behind m_lock. A test sets its answers with serve() or
// serve_status(), may hold() them back, makes a WLoader, and pumps until the stop message is
// counted.
class WLoaderTest : public ::testing::Test {
protected:
    WLoaderTest()
    {
        // Logging is on and "FeedServer" points at the loopback server before a test body can make
        // a loader, so the constructor's line is logged and no request leaves the machine.
        enable_log();
        reg_set_string(APPLICATION_KEY, u"FeedServer", from_utf8(m_server.base()));
        m_server.Get("/forecastrss", [this](const httplib::Request& request, httplib::Response& response) {
            std::string code = request.get_param_value("p");
            // Every request asks for Celsius, also in the test whose user wants Fahrenheit; that
            // conversion is made after the download.
            EXPECT_EQ(request.get_param_value("u"), "c");
            std::unique_lock guard(m_lock);
            // Counted before the gate, so a held request already shows in hits(). The
            // sixteen-transfer test relies on this: it waits for 16 hits while not one answer has
            // gone out.
            ++m_hits[code];
            m_peak_in_flight = std::max(m_peak_in_flight, ++m_in_flight);
            // The wait gives m_lock up, so other requests can come in and the test can call
            // release() meanwhile. A code that is not held passes straight through.
            m_gate_changed.wait(guard, [&] { return !m_held.count(code) || m_server.stopping; });
            // Taken back before the answer goes out. A waiting transfer that starts because this
            // one ended is therefore never counted on top of it, and the peak stays exact.
            --m_in_flight;
            auto found = m_bodies.find(code);
            // A status set for the code wins over a body; with neither, the city is unknown and
            // gets 404.
            if (auto status = m_statuses.find(code); status != m_statuses.end()) {
                response.status = status->second;
                response.set_content("the upstream fails", "text/plain");
            } else if (found == m_bodies.end()) {
                response.status = 404;
                response.set_content("unknown city", "text/plain");
            } else {
                response.set_content(found->second, "text/xml; charset=UTF-8");
            }
        });
    }
    // The body runs before any member is destroyed. A handler still parked on a held code is let
    // go here, also when an assertion ended the test before its own release().
    ~WLoaderTest() override
    {
        release_all();
    }

    // Drops a status set earlier, which would otherwise go on hiding the body: this is how a city
    // that answered 502 comes to work again.
    void serve(const std::string& code, const std::string& body)
    {
        std::lock_guard guard(m_lock);
        m_bodies[code] = body;
        m_statuses.erase(code);
    }
    void serve_status(const std::string& code, int status)
    {
        std::lock_guard guard(m_lock);
        m_statuses[code] = status;
    }
    // The server holds the answer for `code` back until release().
    void hold(const std::string& code)
    {
        // Has to be called before the request arrives, since a handler looks at the gate once on
        // its way through.
        std::lock_guard guard(m_lock);
        m_held.insert({ code, true });
    }
    void release(const std::string& code)
    {
        std::lock_guard guard(m_lock);
        m_held.erase(code);
        m_gate_changed.notify_all();
    }
    void release_all()
    {
        std::lock_guard guard(m_lock);
        m_held.clear();
        // The flag keeps the gate open for good: even a code held after this no longer stops a
        // handler.
        m_server.stopping = true;
        m_gate_changed.notify_all();
    }
    int hits(const std::string& code)
    {
        std::lock_guard guard(m_lock);
        // A code that was never asked for gets an entry of 0 here, which leaves the sum in
        // all_hits() unchanged.
        return m_hits[code];
    }
    int all_hits()
    {
        std::lock_guard guard(m_lock);
        int total = 0;
        for (const auto& [code, count] : m_hits)
            total += count;
        return total;
    }
    int peak_in_flight()
    {
        std::lock_guard guard(m_lock);
        return m_peak_in_flight;
    }

    // Pumps until the loader posts the stop message (or `seconds` pass).
    bool run_until_stop(double seconds = 10.0)
    {
        // The wait is for one stop more than were counted so far, so a test can call this once per
        // fetch and an earlier stop does not end a later wait.
        int before = m_stops;
        return pump_until([&] { return m_stops > before; }, seconds, [&](uint32_t number) {
            if (number == STOP_MESSAGE)
                ++m_stops;
        });
    }
    // The condition is never true, so the whole time is spent. Stops are still counted, which is
    // how a surplus second one, or one that comes too early, is noticed.
    void pump_for(double seconds)
    {
        pump_until([] { return false; }, seconds, [&](uint32_t number) {
            if (number == STOP_MESSAGE)
                ++m_stops;
        });
    }

    std::string file_path(const std::string& code) const { return m_folders.app() + "/downloads/_" + code + ".xml"; }
    String top_temp() const
    {
        // A missing registry value leaves this text in place, so "never written" can be told from
        // "written as empty".
        String text = u"unset";
        reg_get_string(APPLICATION_KEY, u"TopTemp", text);
        return text;
    }
    std::string log() const { return log_text(m_folders, "Nimbor"); }

    TestFolders m_folders { "Nimbor" };
    framework::Application m_application { u"Weather" };
    std::map<std::string, int> m_statuses;
    LoopbackServer m_server;
    // Changed by the test's own pumping and not by the server's handler, so it needs no lock.
    int m_stops { 0 };

private:
    std::mutex m_lock;
    std::condition_variable m_gate_changed;
    std::map<std::string, std::string> m_bodies;
    std::map<std::string, int> m_hits;
    // Being in the map is what holds a code back; the bool is not read.
    std::map<std::string, bool> m_held;
    int m_in_flight { 0 };
    int m_peak_in_flight { 0 };
};

TEST_F(WLoaderTest, AFeedBecomesTheForecastFileAndTheTopValues)
{
    serve("SZXX0033", fixture("feed_three_days.xml"));
    // Makes this city the top one, whose code and temperature the loader also puts into "TopCode"
    // and "TopTemp".
    reg_set_string(APPLICATION_KEY, u"Top", u"SZXX0033");
    WLoader loader;
    DateTime before = DateTime::now();
    // False means that a download is on its way and a stop message will follow; true means there
    // is nothing to wait for.
    EXPECT_FALSE(loader.get_weather(code_of(u"SZXX0033")));
    ASSERT_TRUE(run_until_stop());

    City city = forecast_file_of(u"SZXX0033");
    EXPECT_EQ(city.temp, -2);
    EXPECT_EQ(city.code, 14);
    EXPECT_EQ(city.rdate, u"Wed, 15 Mar 2006 2:50 pm CET");
    EXPECT_TRUE(city.city.empty());
    ASSERT_EQ(city.days.size(), 3u);
    EXPECT_EQ(city.days[2].high, 7);
    // The file's date has to be that of this fetch, with one second of slack below the time taken
    // before it.
    EXPECT_GE(city.request_date.ticks(), before.ticks() - DateTime::TICKS_PER_SECOND);
    EXPECT_LE(minutes_between(DateTime::now(), city.request_date), 1);

    uint32_t top_code = 0;
    EXPECT_TRUE(reg_get_dword(APPLICATION_KEY, u"TopCode", top_code));
    EXPECT_EQ(top_code, 14u);
    EXPECT_EQ(top_temp(), u"-2\u00B0");

    std::string text = log();
    EXPECT_NE(text.find("Wloader constructor\n"), std::string::npos);
    // Each pair is searched for as one string, so the two lines must be neighbours: the local file
    // is asked first, and the download comes right after its "return false".
    EXPECT_NE(text.find("WLoader::get_weather city_code = SZXX0033\n"
                        "WLoader::get_weather_local city_code = SZXX0033\n"),
        std::string::npos);
    EXPECT_NE(text.find("WLoader::get_weather_local city_code = SZXX0033 return false\n"
                        "WLoader::get_weather_http city_code = SZXX0033\n"),
        std::string::npos);
    EXPECT_NE(text.find("Start request for SZXX0033\n"), std::string::npos);
    EXPECT_NE(text.find("load_from_yahoo city = \n"), std::string::npos);
    EXPECT_NE(text.find("Finished request for SZXX0033\n"), std::string::npos);
    // A missing destructor line fails here too: find() then gives npos, the largest value, which
    // is not less than any position.
    EXPECT_LT(text.find("~HTTPRequestImpl() finish at"), text.find("Finished request for SZXX0033\n"))
        << "the transfer goes before the request";
}

TEST_F(WLoaderTest, AFahrenheitTopCityGetsItsTemperatureConverted)
{
    serve("RSXX0118", fixture("feed_minus_twenty.xml"));
    reg_set_string(APPLICATION_KEY, u"Top", u"RSXX0118");
    // Degree 0 asks for Fahrenheit: -20 * 9 / 5 + 32 = -4, the value expected in "TopTemp".
    reg_set_dword(APPLICATION_KEY, u"Degree", 0);
    WLoader loader;
    loader.get_weather(code_of(u"RSXX0118"));
    ASSERT_TRUE(run_until_stop());
    EXPECT_EQ(top_temp(), u"-4\u00B0");
    City city = forecast_file_of(u"RSXX0118");
    EXPECT_EQ(city.temp, -20) << "the file keeps Celsius";
    EXPECT_EQ(city.days.size(), 2u);
}

TEST_F(WLoaderTest, AFailedDownloadKeepsTheOldFile)
{
    // The old file is compared byte for byte afterwards, so even writing the same forecast anew in
    // another layout would show.
    const std::string old_file = "<Main><Create date=\"2006 03 15 14 07 05.000000\" rdate=\"\"/></Main>";
    TestFolders::write_file(file_path("GBXX0042"), old_file);
    reg_set_string(APPLICATION_KEY, u"Top", u"GBXX0042");
    WLoader loader;
    EXPECT_FALSE(loader.get_weather(code_of(u"GBXX0042"))); // the server has no such city: 404
    ASSERT_TRUE(run_until_stop());
    // One hit only: a 404 is not tried again.
    EXPECT_EQ(hits("GBXX0042"), 1);
    EXPECT_EQ(TestFolders::read_file(file_path("GBXX0042")), old_file);
    // The failing city is the top one, yet its temperature value is not even created.
    EXPECT_EQ(top_temp(), u"unset");
    EXPECT_EQ(log().find("Finished request for"), std::string::npos);

    // Nobody listening at all ends the same way.
    reg_set_string(APPLICATION_KEY, u"FeedServer", from_utf8("127.0.0.1:" + std::to_string(closed_port())));
    loader.get_weather(code_of(u"GBXX0042"));
    ASSERT_TRUE(run_until_stop());
    EXPECT_EQ(TestFolders::read_file(file_path("GBXX0042")), old_file);
}

TEST_F(WLoaderTest, AnAnswerThatIsNoFeedKeepsTheForecastAndTheTopValues)
{
    // A captive portal, a proxy's error page, a wrong "FeedServer": a 200 answer that is no feed
    // must not wipe the good forecast.
    std::string feed = fixture("feed_three_days.xml");
    // The position found is that of the two-byte letter, and + 1 keeps its first byte without the
    // second, so the text ends in half a character.
    serve("SZXX0033", feed.substr(0, feed.find("\xC3\xBC") + 1)); // cut inside a UTF-8 sequence
    serve("NOXM0001", "<html><body>Service temporarily unavailable</body></html>");
    serve("EMPT0001", "");
    const std::string good = "<Main><Create date=\"2006 03 15 14 07 05.000000\" rdate=\"\"/>"
                             "<Current city_code=\"X\" temp=\"-2\" code=\"14\"/></Main>";
    // The top city is one of the three, so its bad answer would reach "TopCode" and "TopTemp" if
    // the loader took it for a feed.
    reg_set_string(APPLICATION_KEY, u"Top", u"NOXM0001");
    reg_set_dword(APPLICATION_KEY, u"TopCode", 14);
    reg_set_string(APPLICATION_KEY, u"TopTemp", u"-2\u00B0");
    for (const char* code : { "SZXX0033", "NOXM0001", "EMPT0001" }) {
        SCOPED_TRACE(code);
        TestFolders::write_file(file_path(code), good);
        WLoader loader;
        EXPECT_FALSE(loader.get_weather(code_of(from_utf8(code))));
        ASSERT_TRUE(run_until_stop());
        EXPECT_EQ(hits(code), 1);
        EXPECT_EQ(TestFolders::read_file(file_path(code)), good);
        // The log grows over the three rounds, but the line names its city, so each count stays at
        // one.
        EXPECT_EQ(count_of(log(), std::string("WLoader::on_finished ") + code
                          + ": the answer is not a weather feed (no item with yweather:condition or yweather:forecast); the forecast file is kept\n"),
            1);
    }
    uint32_t top_code = 0;
    EXPECT_TRUE(reg_get_dword(APPLICATION_KEY, u"TopCode", top_code));
    EXPECT_EQ(top_code, 14u);
    EXPECT_EQ(top_temp(), u"-2\u00B0");
    EXPECT_EQ(log().find("Finished request for"), std::string::npos);
}

TEST_F(WLoaderTest, AFeedThatLacksSomeFieldsStillMakesItsFile)
{
    // One item with a yweather:condition is enough to count as a feed. The temperature, the dates
    // and the days are all absent.
    serve("NOXM0001", "<rss><channel><item><yweather:condition code=\"26\"/></item></channel></rss>");
    reg_set_string(APPLICATION_KEY, u"Top", u"NOXM0001");
    reg_set_string(APPLICATION_KEY, u"TopTemp", u"-2\u00B0");
    WLoader loader;
    loader.get_weather(code_of(u"NOXM0001"));
    ASSERT_TRUE(run_until_stop());
    City city = forecast_file_of(u"NOXM0001");
    EXPECT_EQ(city.temp, NO_TEMPERATURE);
    EXPECT_EQ(city.code, 26);
    EXPECT_TRUE(city.rdate.empty());
    EXPECT_TRUE(city.days.empty());
    EXPECT_LE(minutes_between(DateTime::now(), city.request_date), 1) << "made at the conversion";
    uint32_t top_code = 0;
    EXPECT_TRUE(reg_get_dword(APPLICATION_KEY, u"TopCode", top_code));
    EXPECT_EQ(top_code, 26u);
    EXPECT_EQ(top_temp(), u"");
    EXPECT_NE(log().find("Finished request for NOXM0001\n"), std::string::npos);
}

TEST_F(WLoaderTest, TheSameCodeTwiceMakesOneTransfer)
{
    serve("SZXX0033", fixture("feed_three_days.xml"));
    // Without the hold the first transfer could be over before the second call, which would then
    // rightly start another.
    hold("SZXX0033");
    WLoader loader;
    EXPECT_FALSE(loader.get_weather(code_of(u"SZXX0033")));
    EXPECT_FALSE(loader.get_weather(code_of(u"SZXX0033"))) << "already running counts as started";
    release("SZXX0033");
    ASSERT_TRUE(run_until_stop());
    // A second transfer or a second stop would turn up in this extra time; the checks below would
    // miss it if they ran at once.
    pump_for(0.2);
    EXPECT_EQ(hits("SZXX0033"), 1);
    EXPECT_EQ(m_stops, 1);
    std::string text = log();
    EXPECT_EQ(count_of(text, "Attention! Doubled request for SZXX0033\n"), 1);
    EXPECT_EQ(count_of(text, "Start request for SZXX0033\n"), 1);
}

TEST_F(WLoaderTest, OnlyTheLastOfTwoTransfersPostsTheStop)
{
    serve("FAST0001", fixture("feed_three_days.xml"));
    serve("SLOW0002", fixture("feed_minus_twenty.xml"));
    hold("SLOW0002");
    WLoader loader;
    loader.get_weather(code_of(u"SLOW0002"));
    loader.get_weather(code_of(u"FAST0001"));
    // Waits for the log line, as no stop is expected yet. The callback still counts stops, so one
    // posted too early fails the check for 0.
    ASSERT_TRUE(pump_until([&] { return log().find("Finished request for FAST0001") != std::string::npos; }, 10.0,
        [&](uint32_t number) { m_stops += number == STOP_MESSAGE; }));
    pump_for(0.2);
    EXPECT_EQ(m_stops, 0) << "one transfer is still in flight";
    // The forecast is on disk while the other transfer is still running; files do not wait for the
    // stop.
    EXPECT_NE(forecast_file_of(u"FAST0001").temp, NO_TEMPERATURE);

    release("SLOW0002");
    ASSERT_TRUE(run_until_stop());
    pump_for(0.2);
    EXPECT_EQ(m_stops, 1);
    EXPECT_EQ(forecast_file_of(u"SLOW0002").temp, -20);
}

TEST_F(WLoaderTest, AtMostSixteenTransfersAreInFlightAndTheRestWaitInArrivalOrder)
{
    // Twenty codes at once: sixteen go out (a whole city list of ten among them), four wait and
    // go out, in the order they came, as transfers end.
    static_assert(WLoader::MAX_TRANSFERS == 16);
    std::vector<std::string> codes;
    for (int i = 0; i < 20; ++i) {
        // Padded to the eight characters of a city code: 7 gives FLOD0007 and 12 gives FLOD0012.
        codes.push_back("FLOD00" + std::string(i < 10 ? "0" : "") + std::to_string(i));
        serve(codes.back(), fixture("feed_three_days.xml"));
        hold(codes.back());
    }
    WLoader loader;
    for (const std::string& code : codes)
        EXPECT_FALSE(loader.get_weather(code_of(from_utf8(code)))) << "a waiting code counts as started";
    // FLOD0019 is the twentieth code and so one of the four in the queue; the check for doubles
    // has to look there as well as at the running transfers.
    EXPECT_FALSE(loader.get_weather(code_of(u"FLOD0019"))) << "a waiting code is not taken twice";
    ASSERT_TRUE(pump_until([&] { return all_hits() == 16; }, 10.0));
    // Time for a seventeenth request to arrive if the limit leaked. All answers are still held, so
    // none may go out by right.
    pump_for(0.3);
    EXPECT_EQ(all_hits(), 16);
    EXPECT_TRUE(loader.has_requests());
    for (const std::string& code : codes)
        release(code);
    ASSERT_TRUE(run_until_stop());
    pump_for(0.2);
    EXPECT_EQ(m_stops, 1) << "only the last of all twenty posts the stop";
    EXPECT_EQ(peak_in_flight(), 16);
    std::string text = log();
    size_t at = 0;
    for (const std::string& code : codes) {
        EXPECT_EQ(hits(code), 1) << code;
        EXPECT_NE(forecast_file_of(from_utf8(code)).temp, NO_TEMPERATURE) << code;
        // Each start must lie further down the log than the one before it.
        size_t start = text.find("Start request for " + code + "\n");
        EXPECT_GT(start, at) << code << " starts in arrival order";
        // An absent line leaves the mark where it was, so the codes after it are still compared
        // with a real position.
        at = start == std::string::npos ? at : start;
    }
    // 20 codes less 16 transfers. The repeated FLOD0019 is logged as doubled and adds no waiting
    // line.
    EXPECT_EQ(count_of(text, " waits: 16 transfers in flight\n"), 4);
    EXPECT_EQ(count_of(text, "Attention! Doubled request for FLOD0019\n"), 1);
}

TEST_F(WLoaderTest, WaitingCodesWhoseTransfersFailAtOnceStillEndInOneStop)
{
    // No server at all: each waiting code's transfer fails as soon as it is started, inside the
    // end of the one before. The chain neither recurses nor stops early.
    reg_set_string(APPLICATION_KEY, u"FeedServer", from_utf8("127.0.0.1:" + std::to_string(closed_port())));
    WLoader loader;
    // Forty is well over the limit of sixteen, so 24 codes lie beyond the first batch. The names
    // keep eight characters: FAIL0007, FAIL0012.
    for (int i = 0; i < 40; ++i)
        loader.get_weather(code_of(from_utf8("FAIL" + std::string(i < 10 ? "000" : "00") + std::to_string(i))));
    ASSERT_TRUE(run_until_stop(20.0));
    pump_for(0.2);
    EXPECT_EQ(m_stops, 1);
    // No request is left behind in the queue once the stop is out.
    EXPECT_FALSE(loader.has_requests());
    EXPECT_EQ(count_of(log(), "Start request for FAIL"), 40);
}

TEST_F(WLoaderTest, WhatIsNotACityCodeIsRefused)
{
    WLoader loader;
    // A path, a code one short, one too long, a query separator, nothing, and a letter outside
    // ASCII. The last has seven characters but eight bytes in UTF-8, so counting bytes would let
    // its length pass.
    for (const char16_t* code : { u"../../x1", u"SZXX003", u"SZXX00331", u"SZ&p=x00", u"", u"SZXX\u00D633" }) {
        SCOPED_TRACE(to_utf8(code));
        // What from_text() refuses arrives as a default CityCode, which get_weather() has to turn
        // down itself.
        EXPECT_TRUE(loader.get_weather(CityCode::from_text(code).value_or(CityCode()))) << "nothing is started";
    }
    pump_for(0.2);
    // With nothing started there is no last transfer, so no stop is posted; the return value is
    // all a caller gets.
    EXPECT_EQ(m_stops, 0);
    EXPECT_TRUE(std::filesystem::is_empty(m_folders.app() + "/downloads"));
    EXPECT_EQ(log().find("Start request"), std::string::npos);
}

TEST_F(WLoaderTest, AFileWithARecentTopLevelCreateIsKept)
{
    serve("SZXX0033", fixture("feed_three_days.xml"));
    WLoader loader;
    // Only a Create at the top of the document counts; the fetcher's own files have theirs
    // under Main, so they always lead to a download.
    City written;
    written.city_code = code_of(u"SZXX0033");
    written.request_date = DateTime::now();
    ASSERT_TRUE(save_forecast(written));
    // Written this very moment and still not counted as recent, because its Create is not at the
    // top.
    EXPECT_FALSE(loader.get_weather_local(code_of(u"SZXX0033")));

    std::string recent = to_utf8(DateTime(DateTime::now().ticks() - 5 * DateTime::TICKS_PER_MINUTE).to_text());
    TestFolders::write_file(file_path("SZXX0033"), "<Create date=\"" + recent + "\"/>");
    // Five minutes old is recent and 61 minutes, further down, is not: the limit lies somewhere
    // between.
    EXPECT_TRUE(loader.get_weather_local(code_of(u"SZXX0033")));
    EXPECT_TRUE(loader.get_weather(code_of(u"SZXX0033")));
    std::string old_stamp = to_utf8(DateTime(DateTime::now().ticks() - 61 * DateTime::TICKS_PER_MINUTE).to_text());
    TestFolders::write_file(file_path("SZXX0033"), "<Create date=\"" + old_stamp + "\"/>");
    EXPECT_FALSE(loader.get_weather_local(code_of(u"SZXX0033")));
    // Dated ahead of the clock (set back since): as old as any stale file, not fresh for days.
    std::string ahead = to_utf8(DateTime(DateTime::now().ticks() + 2 * 24 * 60 * DateTime::TICKS_PER_MINUTE).to_text());
    TestFolders::write_file(file_path("SZXX0033"), "<Create date=\"" + ahead + "\"/>");
    EXPECT_FALSE(loader.get_weather_local(code_of(u"SZXX0033")));
    EXPECT_NE(log().find("WLoader::get_weather_local city_code = SZXX0033 return true\n"), std::string::npos);
    // Holds for the get_weather() call above as well: with a recent file it returns true without
    // asking the server.
    EXPECT_EQ(hits("SZXX0033"), 0);
}

TEST(FeedUrl, TheFeedServerSettingGivesTheBase)
{
    // A null setting stands for no registry value at all, which gives the built-in base.
    struct Case { const char16_t* setting; const char16_t* url; };
    const Case cases[] = {
        { nullptr, u"http://127.0.0.1:8740/forecastrss?p=SZXX0033&u=c" },
        { u"http://feeds.example.net", u"http://feeds.example.net/forecastrss?p=SZXX0033&u=c" },
        { u"feeds.example.net:8080", u"http://feeds.example.net:8080/forecastrss?p=SZXX0033&u=c" },
        { u"https://feeds.example.net/weather/", u"https://feeds.example.net/weather/forecastrss?p=SZXX0033&u=c" },
        { u" 127.0.0.1 ", u"http://127.0.0.1/forecastrss?p=SZXX0033&u=c" },
    };
    TestFolders folders("Nimbor");
    for (const Case& c : cases) {
        // Each case starts from an empty user registry, so no setting carries over from the case
        // before.
        std::filesystem::remove(folders.registry() + "/HKEY_CURRENT_USER.reg");
        if (c.setting)
            reg_set_string(APPLICATION_KEY, u"FeedServer", c.setting);
        EXPECT_EQ(feed_url(code_of(u"SZXX0033")), c.url) << (c.setting ? to_utf8(c.setting) : "no setting");
    }
}

TEST_F(WLoaderTest, AFailedTryIsRecordedWithItsReasonAndASuccessfulOneClearsTheRecord)
{
    std::string feed = fixture("feed_three_days.xml");
    serve_status("BADG0001", 502);
    serve("NOXM0002", "<html><body>Sign in to the network</body></html>");
    // UNKN0003 is served nothing: the server answers 404.
    struct Case {
        const char* code;
        FetchFailureReason reason;
        int32_t status;
    };
    // The HTTP status is recorded where it is the reason. The sign-in page came with a 200, so its
    // record holds 0.
    const Case cases[] = {
        { "BADG0001", FetchFailureReason::ServerError, 502 },
        { "NOXM0002", FetchFailureReason::NotAFeed, 0 },
        { "UNKN0003", FetchFailureReason::NoSuchCity, 404 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        WLoader loader;
        loader.get_weather(code_of(from_utf8(c.code)));
        ASSERT_TRUE(run_until_stop());
        std::optional<FetchFailure> record = load_fetch_failure(code_of(from_utf8(c.code)));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->reason, c.reason);
        EXPECT_EQ(record->status, c.status);
        // A failed first try leaves a record but no forecast file, not even an empty one.
        EXPECT_FALSE(std::filesystem::exists(file_path(c.code)));
    }

    // Nobody listening at the address.
    reg_set_string(APPLICATION_KEY, u"FeedServer", from_utf8("127.0.0.1:" + std::to_string(closed_port())));
    {
        WLoader loader;
        loader.get_weather(code_of(u"BADG0001"));
        ASSERT_TRUE(run_until_stop());
    }
    std::optional<FetchFailure> refused = load_fetch_failure(code_of(u"BADG0001"));
    ASSERT_TRUE(refused);
    // This city's record said ServerError with 502 before. The new failure replaces both fields,
    // so no old status stays beside the new reason.
    EXPECT_EQ(refused->reason, FetchFailureReason::NoConnection);
    EXPECT_EQ(refused->status, 0);

    // The next try that works writes the forecast and removes the record.
    reg_set_string(APPLICATION_KEY, u"FeedServer", from_utf8(m_server.base()));
    // Also takes away the 502 set at the start, which would win over the body.
    serve("BADG0001", feed);
    {
        WLoader loader;
        loader.get_weather(code_of(u"BADG0001"));
        ASSERT_TRUE(run_until_stop());
    }
    EXPECT_FALSE(load_fetch_failure(code_of(u"BADG0001")));
    // The record is a file of its own beside the forecast, and success deletes it instead of
    // emptying it.
    EXPECT_FALSE(std::filesystem::exists(m_folders.app() + "/downloads/_BADG0001.failed"));
    EXPECT_NE(forecast_file_of(u"BADG0001").temp, NO_TEMPERATURE);
}

} // namespace
