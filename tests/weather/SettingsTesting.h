#pragma once
// What the settings and refresh tests share: a program folder of their own with logging on and
// a request queue of their own, forecast files with a chosen last-write time, settings.xml as
// text, and the log as text.

#include "fetcher/Forecast.h"
#include "platform/MessageQueue.h"
#include "runtime/DateTime.h"
#include "runtime/Log.h"
#include "runtime/Paths.h"
#include "runtime/Registry.h"
#include "runtime/String.h"
#include "tests/support/CityCodes.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class SettingsTest : public ::testing::Test {
protected:
    SettingsTest()
    {
        // A queue of this test's own, so tests running side by side never read each other's
        // requests (nor the user's).
        m_queue_name = "/weather-test-settings-" + std::to_string(getpid()) + "-"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        setenv("ORLEK_QUEUE_NAME", m_queue_name.c_str(), 1);
        platform::MessageQueue::remove("ORLEK/Weather");
        enable_log();
    }

    ~SettingsTest() override
    {
        platform::MessageQueue::remove("ORLEK/Weather");
        unsetenv("ORLEK_QUEUE_NAME");
    }

    // A fresh log in the current test folders. The stream is made anew only when the switch
    // changes, so it is seen off first (the new registry folder has no "Log" yet).
    static void enable_log()
    {
        get_log();
        reg_set_dword(MAKER_KEY, u"Log", 1);
        get_log();
    }

    static constexpr int64_t MINUTE = 60;
    static constexpr int64_t HOUR = 60 * MINUTE;

    std::string app_file(const std::string& name) const { return folders.app() + "/" + name; }
    // Where the settings and the forecast files are expected: the program folder, unless the
    // test made that read-only.
    std::string data_file(const std::string& name) const { return data_folder + "/" + name; }
    std::string forecast_path(const std::string& code) const { return data_file("downloads/_" + code + ".xml"); }

    void write_settings(const std::string& text) const { TestFolders::write_file(data_file("settings.xml"), text); }
    std::string settings_text() const { return TestFolders::read_file(data_file("settings.xml")); }

    // The program folder as a system package installs it: nobody may write into it. What the
    // programs write then belongs in the user's data folder, which the test makes here as the
    // programs would (with its downloads/), so that fixtures can be put there first.
    void make_program_folder_read_only()
    {
        std::filesystem::permissions(folders.app(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec, std::filesystem::perm_options::replace);
        data_folder = folders.data_home() + "/orlek-weather";
        std::filesystem::create_directories(data_folder + "/downloads");
        override_app_path_for_testing(from_utf8(folders.app() + "/Weather"));
    }

    void install_companion() const
    {
        reg_set_string(u"HKEY_LOCAL_MACHINE\\Software\\Apps\\ORLEK Tessaly", u"InstallDir", u"/opt/tessaly");
    }

    // Sets a file's last write to `seconds_ago` seconds before now. The current time is taken
    // to the millisecond, as DateTime::now() takes it, so that the age seen a moment later is
    // never a fraction short of the one set.
    static void set_age(const std::string& path, int64_t seconds_ago)
    {
        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        now.tv_nsec -= now.tv_nsec % 1000000;
        timespec times[2] = { now, now };
        times[1].tv_sec -= static_cast<time_t>(seconds_ago);
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    // A forecast file as the fetcher writes it, whose request_date is `request_minutes_ago`
    // back and whose last write is `file_seconds_ago` back.
    void write_forecast(const std::string& code, int32_t temp, int64_t request_minutes_ago, int64_t file_seconds_ago)
    {
        City city;
        city.city_code = code_of(from_utf8(code));
        city.temp = temp;
        city.code = 26;
        city.request_date = minutes_ago(request_minutes_ago);
        ForecastDay day;
        day.date = city.request_date.set_time_of_day(0, 0, 0.0);
        day.high = temp + 3;
        day.low = temp - 3;
        day.code = 30;
        city.days.push_back(day);
        ASSERT_TRUE(save_forecast(city));
        set_age(forecast_path(code), file_seconds_ago);
    }

    static DateTime minutes_ago(int64_t minutes)
    {
        return DateTime(DateTime::now().ticks() - minutes * DateTime::TICKS_PER_MINUTE);
    }

    std::string log_text() const
    {
        get_log().flush();
        return TestFolders::read_utf16_file(folders.temp() + "/Weather.txt");
    }

    // The first of `lines` that is not in `log` from `from` on, each after the one before it;
    // empty when every line is there in that order.
    static std::string first_missing_in_order(const std::string& log, size_t from, const std::vector<std::string>& lines)
    {
        size_t at = from;
        for (const std::string& line : lines) {
            at = log.find(line, at);
            if (at == std::string::npos)
                return line;
            at += line.size();
        }
        return "";
    }

    static size_t occurrences(const std::string& text, const std::string& what)
    {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++count;
        return count;
    }

    static std::string registry_string(const char16_t* name)
    {
        String value = u"<missing>";
        reg_get_string(APPLICATION_KEY, name, value);
        return to_utf8(value);
    }

    TestFolders folders;
    std::string data_folder { folders.app() };
    std::string m_queue_name;
};
