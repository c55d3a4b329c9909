#pragma once
// One end-to-end session of Weather as a user meets it, and what a flow needs to drive it:
//
//   - a program folder, registry folder, TMPDIR, runtime folder and request queue of its own,
//     with the built Weather, Nimbor, the city database, the language files and the shipped
//     skins copied in (folders());
//   - an X server of its own (display());
//   - feedgate, the real program, answering from recorded Open-Meteo answers served by a
//     loopback upstream, and named as the feed server in the registry (start_feed());
//   - the real Weather, started with the session's clock: every program of the session runs
//     under libfaketime at CLOCK_START, so dates, "Today" and the last-update time are the same
//     on every run (start_weather());
//   - screenshots of the window compared with goldens in tests/golden/e2e, waited for with a
//     generous limit, since a slow machine may take seconds to get there (expect_picture()).
//
// A new flow is a TEST_F on WeatherSession: put cities in (write_cities), start, drive the
// window through display(), and expect pictures, files and registry values.

#include "tests/e2e/XDisplay.h"
#include "tests/gateway/LoopbackUpstream.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class WeatherSession : public ::testing::Test {
public:
    // The session's clock starts here (local time of the programs, TZ=UTC).
    static constexpr char CLOCK_START[] = "2026-12-18 12:00:00";
    // Generous limits for a slow two-core machine.
    static constexpr std::chrono::milliseconds WINDOW_LIMIT { 30000 };
    static constexpr std::chrono::milliseconds PICTURE_LIMIT { 25000 };
    static constexpr std::chrono::milliseconds EXIT_LIMIT { 20000 };

    struct Place {
        const char* code;
        const char* name;     // as the city list keeps it
        const char* latitude; // as feedgate asks the upstream for it
        const char* answer;   // the recorded answer in tests/data/gateway
    };
    // Berlin, London and Tromsø of the recorded answers.
    static const std::vector<Place>& three_places();

protected:
    WeatherSession();
    ~WeatherSession() override;
    void SetUp() override;

    // settings.xml with these places; with `stale_files`, a forecast file for each made two
    // hours before the session's clock, so that Weather asks for new data at once.
    void write_cities(const std::vector<Place>& places, bool stale_files);
    // The programs' clock as libfaketime's FAKETIME (such as "@2026-12-18 23:57:30 x20", a
    // clock twenty times as fast), shared by Weather and the Nimbor it starts. Before starting.
    void run_clock(const std::string& faketime);
    // Writes the session's feed server into the registry ("FeedServer"): a closed port of its
    // own until start_feed, feedgate's address after. SetUp does it; a test that removes the
    // registry file does it again.
    void name_feed_server();
    // A forecast file for each place, made at `made_at` (local time, as CLOCK_START), on the file
    // and inside it, with this temperature now and no days.
    void write_forecasts_made_at(const std::vector<Place>& places, const char* made_at, int temp);
    // The recorded answers for the places, and feedgate in front of them.
    void start_feed(const std::vector<Place>& places);
    // Starts Weather in the program folder at this window size.
    std::unique_ptr<ChildProcess> run_weather(int width, int height, const std::vector<std::string>& arguments = {});
    // Starts Weather and waits for its window; fails the test when none appears.
    void start_weather(int width = 480, int height = 640);
    // Ends Weather by its exit button (bottom-left of the main screen) and waits for it.
    void press_exit();
    // Turns the mouse wheel over (x, y) of the window: button 5 toward the next item, 4 back.
    void wheel(int x, int y, int button, int notches);

    // Waits until the window shows the golden picture tests/golden/e2e/<name>.png (within a
    // small tolerance per channel); on time-out the last screenshot is written beside the
    // golden as <name>_err.png and the test fails. The goldens show the shipped skin: a change
    // of the skin is followed by rewriting them (and looking at every one). WEATHER_UPDATE_GOLDEN=1 writes the golden
    // from the first screenshot after `settle` instead.
    void expect_picture(const std::string& name, std::chrono::milliseconds settle = std::chrono::milliseconds(1500));
    // Waits until `predicate` holds, checking every 50 ms, at most `limit`.
    template<typename Predicate>
    static bool wait_until(Predicate predicate, std::chrono::milliseconds limit)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!predicate()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Switches the programs' log on. With it on, the window also shows the frame-time overlay,
    // so flows that compare pictures leave it off.
    void enable_log();
    // The program's log, as UTF-8.
    std::string weather_log() const;
    std::string settings_file() const;
    // A value of the application key as the registry file holds it ("" when missing).
    std::string registry_text() const;

    // The environment the session's programs run in.
    std::vector<std::string> environment() const;
    // The locale variables of the session's programs ("LANGUAGE=de", "LANG=fr_FR.UTF-8") in
    // place of the plain LC_ALL=C.UTF-8 they get otherwise; before start_weather().
    void set_locale_variables(std::vector<std::string> variables) { m_locale_variables = std::move(variables); }
    // A "NAME=value" the session's programs get in place of the test's own (a bus of the
    // test's own, say).
    void set_environment(const std::string& entry) { m_extra_environment.push_back(entry); }

    TestFolders& folders() { return *m_folders; }
    XDisplay& display() { return *m_display; }
    ChildProcess& weather() { return *m_weather; }
    unsigned long window() const { return m_window; }
    LoopbackUpstream& upstream() { return m_upstream; }

private:
    std::unique_ptr<TestFolders> m_folders;
    std::unique_ptr<XDisplay> m_display;
    LoopbackUpstream m_upstream;
    std::unique_ptr<ChildProcess> m_feedgate;
    std::unique_ptr<ChildProcess> m_weather;
    unsigned long m_window { 0 };
    std::string m_queue_name;
    std::string m_feed_server;
    std::vector<std::string> m_locale_variables { "LC_ALL=C.UTF-8" };
    std::string m_faketime;
    // After one picture did not come, the later ones of the test are given a short wait only,
    // so a changed skin fails the test quickly instead of running into its time limit.
    bool m_picture_failed { false };
    std::vector<std::string> m_extra_environment;
};
