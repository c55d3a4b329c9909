// Nothing of the user's city list is lost: a damaged settings.xml is kept as a copy beside the
// new one, whenever the program is killed on the way; files that are no settings (a pipe, a
// device, a huge file) neither hold the start nor take its memory; a list longer than any the
// program makes loads its first ten; a save that fails is said once and tried again; the file
// is the user's alone.

#include "tests/weather/SettingsTesting.h"
#include "weather/WeatherSettings.h"

#include "runtime/Xml.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Codes = std::vector<std::string>;

// One good city and one item that is not one: loading keeps Oslo and marks the file as not
// taken whole.
const std::string DAMAGED = "<Locations><Item city=\"Oslo\" city_code=\"NO120001\"/>"
                            "<Item city=\"Bad\" city_code=\"../x\"/></Locations>";

class SettingsKeeping : public SettingsTest {
protected:
    static Codes codes(const WeatherSettings& settings)
    {
        Codes list;
        for (const City& city : settings.cities())
            list.push_back(to_utf8(city.city_code.empty() ? city.city : city.city_code.text()));
        return list;
    }

    // The codes settings.xml lists, or "unreadable".
    Codes codes_in_file() const
    {
        XmlNode locations = find_child(load_text(from_utf8(settings_text())), u"Locations");
        if (locations.is_empty())
            return { "unreadable" };
        Codes list;
        for (int32_t i = 0; i < child_count(locations); ++i) {
            String code;
            get_attribute(child_at(locations, i), u"city_code", code);
            list.push_back(to_utf8(code));
        }
        return list;
    }

    // Runs `body` in a child process and returns what it wrote (its findings; empty when all
    // was well). The child ends without running the parent's destructors.
    static std::string in_child(const std::function<std::string()>& body)
    {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0)
            return "no pipe";
        pid_t child = fork();
        if (child == 0) {
            close(pipe_ends[0]);
            std::string findings = body();
            if (write(pipe_ends[1], findings.data(), findings.size()) < 0)
                _exit(2);
            _exit(0);
        }
        close(pipe_ends[1]);
        std::string findings;
        char piece[512];
        for (ssize_t got; (got = read(pipe_ends[0], piece, sizeof piece)) > 0;)
            findings.append(piece, static_cast<size_t>(got));
        close(pipe_ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            findings += " (the child ended with status " + std::to_string(status) + ")";
        return findings;
    }
};

// A child that loads the damaged list, adds a city and, stopped under this process's trace,
// saves it. Returns the child's id, stopped just before the save; -1 when it cannot be traced.
pid_t start_traced_save()
{
    pid_t child = fork();
    if (child == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        WeatherSettings settings;
        settings.add_city(u"NO460002", u"Bergen");
        // From here on the tracer counts the steps.
        raise(SIGSTOP);
        _exit(settings.save_city_list() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return -1;
    ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_EXITKILL | PTRACE_O_TRACESYSGOOD);
    if (ptrace(PTRACE_CONT, child, nullptr, nullptr) != 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    return child;
}

// Lets the traced child run on to its next system-call stop (an entry or a return). Returns
// the system call's number at an entry, -1 at a return, -2 when the child ended (its status in
// `status`).
long next_system_call(pid_t child, int& status)
{
    int signal_to_pass = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal_to_pass)));
        signal_to_pass = 0;
        if (waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status))
            return -2;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal_to_pass = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info {};
        ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info);
        return info.op == PTRACE_SYSCALL_INFO_ENTRY ? static_cast<long>(info.entry.nr) : -1;
    }
}

// The steps of the save that change what is on disk: a kill just before each of them and just
// after each returns covers every state the folder can be left in.
bool changes_the_disk(long call)
{
    for (long changing : { SYS_openat, SYS_write, SYS_fchmod, SYS_fsync, SYS_fdatasync, SYS_close, SYS_link, SYS_linkat,
             SYS_rename, SYS_renameat, SYS_renameat2, SYS_unlink, SYS_unlinkat }) {
        if (call == changing)
            return true;
    }
    return false;
}

// The road of a save that replaces a damaged file, killed at every step along it: each time
// settings.xml is a whole list (the old one or the new one), and the old one's bytes are
// somewhere (in settings.xml, or in settings.xml.damaged).
TEST_F(SettingsKeeping, AKillAtEveryStepOfTheSaveLeavesAWholeListAndTheDamagedOne)
{
    const std::string damaged_copy = data_file("settings.xml.damaged");
    const Codes new_list { "NO120001", "NO460002" };
    auto plant = [&] {
        write_settings(DAMAGED);
        fs::remove(damaged_copy);
    };

    // One run to the end, to learn where the steps are.
    plant();
    pid_t child = start_traced_save();
    if (child < 0)
        GTEST_SKIP() << "a child process cannot be traced here";
    std::vector<int> kill_points;
    int status = 0;
    for (int stop = 0;; ++stop) {
        long call = next_system_call(child, status);
        if (call == -2)
            break;
        if (call >= 0 && changes_the_disk(call)) {
            kill_points.push_back(stop);     // before the call
            kill_points.push_back(stop + 1); // after it returned
        }
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not succeed";
    EXPECT_EQ(codes_in_file(), new_list);
    ASSERT_GT(kill_points.size(), 10u) << "too few steps to tell";
    RecordProperty("kill_points", static_cast<int>(kill_points.size()));

    for (int point : kill_points) {
        plant();
        child = start_traced_save();
        ASSERT_GT(child, 0);
        bool ended = false;
        for (int stop = 0; stop < point && !ended; ++stop)
            ended = next_system_call(child, status) == -2;
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        bool old_in_place = settings_text() == DAMAGED;
        EXPECT_TRUE(old_in_place || codes_in_file() == new_list) << "killed at stop " << point << ": settings.xml is " << settings_text();
        EXPECT_TRUE(old_in_place || TestFolders::read_file(damaged_copy) == DAMAGED)
            << "killed at stop " << point << ": the damaged list is lost";
        if (::testing::Test::HasFailure())
            break;
    }
}

// What the user changes replaces a damaged file; the damaged file is kept beside it, and a copy
// kept by an earlier start is never written over.
TEST_F(SettingsKeeping, ADamagedFileIsCopiedAsideNeverOverAnOlderCopy)
{
    TestFolders::write_file(data_file("settings.xml.damaged"), "an older damage");
    write_settings(DAMAGED);
    {
        WeatherSettings settings;
        EXPECT_EQ(codes(settings), (Codes { "NO120001", "empty" }));
        ASSERT_TRUE(settings.add_city(u"NO460002", u"Bergen"));
        EXPECT_TRUE(settings.save());
    }
    EXPECT_EQ(codes_in_file(), (Codes { "NO120001", "NO460002" }));
    EXPECT_EQ(TestFolders::read_file(data_file("settings.xml.damaged")), "an older damage");
    EXPECT_EQ(TestFolders::read_file(data_file("settings.xml.damaged-2")), DAMAGED);
    EXPECT_NE(log_text().find("settings.xml.damaged-2\n"), std::string::npos) << "the copy is named in the log";
}

// No list the program makes has more than ten cities; a file with a thousand (or two hundred
// thousand) made as many pages and fetches. The first ten are taken, the rest logged, and the
// file is kept until the user changes the list, then kept aside.
TEST_F(SettingsKeeping, AtMostTenCitiesAreLoadedAndTheLongerFileIsKept)
{
    std::string text = "<Locations>";
    for (int i = 0; i < 1000; ++i) {
        std::string number = std::to_string(i);
        text += "<Item city=\"City " + number + "\" city_code=\"XX" + std::string(6 - number.size(), '0') + number + "\"/>";
    }
    text += "</Locations>";
    write_settings(text);
    {
        WeatherSettings settings;
        EXPECT_EQ(settings.real_city_count(), 10u);
        EXPECT_EQ(settings.city(0).city_code.text(), u"XX000000");
        EXPECT_EQ(settings.city(settings.size() - 1).city_code.text(), u"XX000009");
        EXPECT_TRUE(settings.save());
    }
    EXPECT_EQ(settings_text(), text) << "unchanged by the user, the file stays whole";
    EXPECT_NE(log_text().find("settings.xml holds 990 more items than the 10 cities a list takes"), std::string::npos);
    {
        WeatherSettings settings;
        settings.remove_city(9);
        EXPECT_TRUE(settings.save());
    }
    EXPECT_EQ(codes_in_file().size(), 9u);
    EXPECT_EQ(TestFolders::read_file(data_file("settings.xml.damaged")), text);
}

// settings.xml as a pipe held the start in open(2) (and SIGTERM with it); a link to /dev/zero
// read until memory ran out; a file of a gigabyte took seconds and gigabytes. Each starts with
// no city at once, and is left in place at exit.
TEST_F(SettingsKeeping, AFileThatIsNoSettingsNeitherHoldsTheStartNorIsReplaced)
{
    const std::string path = data_file("settings.xml");
    struct Plant {
        const char* name;
        std::function<void()> make;
    };
    const Plant plants[] = {
        { "a pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); } },
        { "a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); } },
        { "a gigabyte", [&] {
             TestFolders::write_file(path, "<Locations><Item city=\"Oslo\" city_code=\"NO120001\"/></Locations>");
             ASSERT_EQ(truncate(path.c_str(), off_t { 1 } << 30), 0);
         } },
    };
    for (const Plant& plant : plants) {
        fs::remove(path);
        plant.make();
        auto starting = std::async(std::launch::async, [] {
            WeatherSettings settings;
            Codes loaded = codes(settings);
            settings.save();
            return loaded;
        });
        if (starting.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            int other_end = open(path.c_str(), O_RDWR | O_NONBLOCK);
            starting.wait();
            close(other_end);
            ADD_FAILURE() << plant.name << " held the start";
            continue;
        }
        EXPECT_EQ(starting.get(), (Codes { "empty" })) << plant.name;
        struct stat status {};
        ASSERT_EQ(lstat(path.c_str(), &status), 0) << plant.name << " was taken away";
        EXPECT_FALSE(S_ISREG(status.st_mode) && status.st_size < 1000) << plant.name << " was replaced";
    }
}

TEST_F(SettingsKeeping, TheListIsTheUsersAlone)
{
    mode_t old_mask = umask(022);
    write_settings("<Locations><Item city=\"Oslo\" city_code=\"NO120001\"/></Locations>");
    chmod(data_file("settings.xml").c_str(), 0644);
    write_forecast("NO120001", 4, 5, 0);
    {
        WeatherSettings settings;
        ASSERT_TRUE(settings.add_city(u"NO460002", u"Bergen"));
        EXPECT_TRUE(settings.save());
    }
    umask(old_mask);
    struct stat status {};
    ASSERT_EQ(stat(data_file("settings.xml").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(forecast_path("NO120001").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A forecast file named for one city that speaks of another (London's file holding Paris's
// code) rewrote London's entry at exit. It is left alone instead.
TEST_F(SettingsKeeping, AForecastFileOfAnotherCityChangesNothing)
{
    write_settings("<Locations><Item city=\"London\" city_code=\"GBEN1363\"/></Locations>");
    for (const char* other : { "FR110199", "gben1363", "../x" }) {
        TestFolders::write_file(forecast_path("GBEN1363"),
            std::string("<Main><Create date=\"2006 03 15 14 07 05\" rdate=\"r\"/><Current city=\"Paris\" city_code=\"") + other
                + "\" temp=\"31\" code=\"4\"><Weathers><Weather high=\"35\"/></Weathers></Current></Main>");
        {
            WeatherSettings settings;
            const City& london = settings.city(0);
            EXPECT_EQ(london.city_code.text(), u"GBEN1363") << other;
            EXPECT_EQ(london.city, u"London") << other;
            EXPECT_EQ(london.temp, NO_TEMPERATURE) << other;
            EXPECT_TRUE(london.days.empty()) << other;
            EXPECT_EQ(london.request_date, DateTime()) << other;
            ASSERT_TRUE(settings.add_city(u"NO460002", u"Bergen"));
            settings.remove_city(1);
            settings.save();
        }
        EXPECT_EQ(codes_in_file(), (Codes { "GBEN1363" })) << other;
        EXPECT_NE(log_text().find(std::string("it is for city_code = ") + other + ", not GBEN1363\n"), std::string::npos) << other;
    }
}

// A save that cannot be written (a full disk here) is said once, not at every change; the
// list is written again at the next change, and the old file and the damaged copy stay whole.
// The disk is a small tmpfs mounted in a mount namespace of a child process of its own.
TEST_F(SettingsKeeping, AFailedSaveIsToldOnceAndTriedAgain)
{
    const std::string folder = data_folder;
    std::string findings = in_child([&]() -> std::string {
        if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return "skip: no mount namespace here (" + std::string(std::strerror(errno)) + ")";
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            return "skip: no tmpfs can be mounted here (" + std::string(std::strerror(errno)) + ")";
        fs::create_directory(folder + "/downloads");
        TestFolders::write_file(folder + "/settings.xml", DAMAGED);
        // Fill the disk to the last byte.
        auto fill_disk = [&] {
            int filler = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
            std::string block(4096, 'x');
            while (write(filler, block.data(), block.size()) > 0) { }
            while (write(filler, block.data(), 1) > 0) { }
            close(filler);
        };
        fill_disk();
        std::string problems;
        auto expect = [&](bool ok, const char* what) {
            if (!ok)
                problems += std::string(what) + "; ";
        };
        WeatherSettings settings;
        settings.add_city(u"NO460002", u"Bergen");
        expect(!settings.save_city_list(), "the save on a full disk succeeded");
        expect(settings.take_save_failure_notice(), "the failure was not to be told");
        expect(!settings.take_save_failure_notice(), "the failure was to be told twice");
        settings.add_city(u"NO050001", u"Trondheim");
        expect(!settings.save_city_list(), "the second save on a full disk succeeded");
        expect(!settings.take_save_failure_notice(), "the second failure in a row was told again");
        expect(TestFolders::read_file(folder + "/settings.xml") == DAMAGED, "settings.xml is not the old one");
        expect(TestFolders::read_file(folder + "/settings.xml.damaged") == DAMAGED, "the damaged list was not kept");
        // Room again: the next change writes the list, and a later failure is told anew.
        fs::remove(folder + "/filler");
        settings.swap_cities(1, 2);
        expect(settings.save_city_list(), "the save with room failed");
        expect(!settings.take_save_failure_notice(), "a successful save was to be told");
        expect(TestFolders::read_file(folder + "/settings.xml").find("NO050001") != std::string::npos, "the list was not written");
        fill_disk();
        settings.remove_city(2);
        expect(!settings.save(), "the save at exit on a full disk succeeded");
        expect(settings.take_save_failure_notice(), "a failure after a success was not to be told");
        return problems;
    });
    if (findings.starts_with("skip: "))
        GTEST_SKIP() << findings.substr(6);
    EXPECT_EQ(findings, "");
}

}
