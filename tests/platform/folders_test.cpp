/*
 * Checks which folders the platform layer picks for the registry, temporary files, runtime files
 * and the user's documents, and how it makes a folder private. The tests steer the choice through
 * environment variables and through folders prepared on disk, then compare the returned path and
 * its mode bits. A TestFolders object supplies the surroundings for as long as it lives, and the
 * program's own folders count again after it. Where a test changes HOME, it puts the old value
 * back itself. A short check of the millisecond counter closes the set.
 */
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "tests/support/ProcessFolders.h"
#include "tests/support/TestFolders.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Outside any test's own folders (before the first, between two) a test program still reads no
// registry and writes no temp file of the user's: both are folders of the program's own.
TEST(Folders, OutsideATestsFoldersTheRegistryAndTempAreTheTestProgramsOwn)
{
    EXPECT_EQ(platform::registry_folder(), process_registry());
    EXPECT_EQ(platform::temp_folder(), process_temp());
    EXPECT_TRUE(fs::is_directory(process_registry()));
    EXPECT_TRUE(fs::is_directory(process_temp()));
    {
        // The inner braces end this object's life before the last check, which therefore sees what
        // its destructor restored.
        TestFolders folders("Weather");
        EXPECT_EQ(platform::registry_folder(), folders.registry());
    }
    EXPECT_EQ(platform::registry_folder(), process_registry()) << "a test's folders give the program's back";
}

TEST(Folders, ModuleFileNameIsThisTestProgram)
{
    std::string path = platform::module_file_name();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // equivalent() compares the files themselves and not the spelling of the paths, so a path that
    // reaches the program through a link still passes.
    EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

TEST(Folders, TempFolderIsTmpdirWhenSet)
{
    TestFolders folders;
    EXPECT_EQ(platform::temp_folder(), folders.temp());
    // A trailing slash in TMPDIR must not show in the result, or a caller that appends "/name"
    // would get a double slash.
    setenv("TMPDIR", (folders.temp() + "/").c_str(), 1);
    EXPECT_EQ(platform::temp_folder(), folders.temp());
}

TEST(Folders, PrivateFolders)
{
    TestFolders folders;
    // lstat() looks at a link itself and not at its target. If it fails, the zeroed structure
    // gives mode 0, which cannot pass for 0700.
    auto mode_of = [](const std::string& path) {
        struct stat info {};
        lstat(path.c_str(), &info);
        return info.st_mode & 0777;
    };
    std::string fresh = folders.root() + "/fresh";
    EXPECT_TRUE(platform::make_private_folder(fresh));
    EXPECT_EQ(mode_of(fresh), 0700u);

    std::string open_folder = folders.root() + "/open";
    fs::create_directory(open_folder);
    // The mode given when a folder is created is cut by the umask, whereas chmod() sets it
    // exactly. Without this call the folder might not be open to all.
    chmod(open_folder.c_str(), 0777);
    // A folder of the user's own that is too open is tightened to 0700 and accepted.
    // runtime_folder() is stricter and refuses such a folder at its usual place.
    EXPECT_TRUE(platform::make_private_folder(open_folder));
    EXPECT_EQ(mode_of(open_folder), 0700u);

    std::string link = folders.root() + "/link";
    fs::create_directory_symlink(fresh, link);
    // The target is the private folder accepted above, so the refusal can only come from the path
    // being a link.
    EXPECT_FALSE(platform::make_private_folder(link));
    std::string file = folders.root() + "/file";
    TestFolders::write_file(file, "");
    EXPECT_FALSE(platform::make_private_folder(file));
    // Only the last part of a path is created: with "missing" absent, the call fails and does not
    // build the whole chain.
    EXPECT_FALSE(platform::make_private_folder(folders.root() + "/missing/parent"));

    // A folder another user made is not ours to put files in.
    std::string foreign = folders.root() + "/foreign";
    fs::create_directory(foreign);
    // Root gives the folder to user 65534, while anyone else tries to give it to root, which
    // normally fails and skips the check. A group of -1 leaves the group unchanged.
    if (chown(foreign.c_str(), geteuid() == 0 ? 65534 : 0, static_cast<gid_t>(-1)) == 0) {
        EXPECT_FALSE(platform::make_private_folder(foreign));
    }
}

TEST(Folders, RuntimeFolderIsPrivateAndInsideXdgRuntimeDir)
{
    TestFolders folders;
    std::string runtime = platform::runtime_folder();
    EXPECT_EQ(runtime, folders.runtime() + "/orlek");
    struct stat info {};
    ASSERT_EQ(lstat(runtime.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A runtime folder that is not this user's alone is refused, named on standard error, and a
// private folder in the user's cache folder serves instead: a folder others can enter may
// already hold a lock file they keep locked (which would leave Nimbor without its mutex) or a
// socket of theirs.
TEST(Folders, ARuntimeFolderNotOursAloneIsRefusedForAPrivateOne)
{
    struct Case {
        const char* what;
        // Puts the unsuitable folder or link at path, which is the place runtime_folder() tries
        // first; root is for anything else the case needs.
        std::function<void(const std::string& path, const std::string& root)> prepare;
        // The part of the message on standard error that must name this case's fault.
        const char* said;
    };
    const Case cases[] = {
        { "a link", [](const std::string& path, const std::string& root) {
              fs::create_directory(root + "/elsewhere");
              fs::create_directory_symlink(root + "/elsewhere", path);
          }, "(a link)" },
        { "ours, open to others", [](const std::string& path, const std::string&) {
              fs::create_directory(path);
              chmod(path.c_str(), 0777);
          }, "mode 0777" },
        { "ours, open to the group", [](const std::string& path, const std::string&) {
              fs::create_directory(path);
              chmod(path.c_str(), 0750);
          }, "mode 0750" },
        // Made by a second user, as a hostile one would (only root can hand a folder to another user).
        { "another user's", [](const std::string& path, const std::string&) {
              fs::create_directory(path);
              chmod(path.c_str(), 0777);
              // Without root the folder would stay this user's and merely repeat an earlier case.
              // Removing it tells the loop below to skip.
              if (chown(path.c_str(), 65534, 65534) != 0)
                  fs::remove(path);
          }, "owner 65534, mode 0777" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets new folders, so neither the refused folder nor the fallback of one case
        // is there for the next.
        TestFolders folders;
        std::string wanted = folders.runtime() + "/orlek";
        c.prepare(wanted, folders.root());
        // symlink_status() does not follow links, so the case with the link counts as present in
        // its own right.
        if (!fs::exists(fs::symlink_status(wanted))) {
            std::printf("skipped \"%s\": only root can make a folder of another user here\n", c.what);
            continue;
        }
        struct stat before {};
        lstat(wanted.c_str(), &before);
        testing::internal::CaptureStderr();
        std::string runtime = platform::runtime_folder();
        // The second call must give the same folder without a second message, which is why the
        // capture spans both calls.
        std::string second = platform::runtime_folder();
        std::string said = testing::internal::GetCapturedStderr();
        std::string fallback = folders.cache_home() + "/orlek/run";
        EXPECT_EQ(runtime, fallback);
        EXPECT_EQ(second, fallback);
        struct stat info {};
        ASSERT_EQ(lstat(fallback.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, geteuid());
        // Told once, naming the folder and what is wrong with it; the folder itself is left as it was.
        EXPECT_NE(said.find("the folder " + wanted + " is refused"), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("using " + fallback + " instead"), std::string::npos) << said;
        // The second search starts one character past the first hit, so finding nothing means the
        // refusal was reported exactly once.
        EXPECT_EQ(said.find("is refused", said.find("is refused") + 1), std::string::npos) << said;
        struct stat after {};
        lstat(wanted.c_str(), &after);
        // The mode from lstat() includes the file type, so this also shows that a link is still a
        // link and that 0777 was not tightened.
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

TEST(Folders, RegistryFolderChoice)
{
    TestFolders folders;
    EXPECT_EQ(platform::registry_folder(), folders.registry());
    // The variables are taken away one by one to reach the next choice: ORLEK_REGISTRY, then
    // XDG_CONFIG_HOME, then .config under HOME.
    unsetenv("ORLEK_REGISTRY");
    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(platform::registry_folder(), "/x/config/orlek/registry");
    unsetenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    // The value is copied because setenv() may overwrite or free the text that getenv() pointed
    // to.
    std::string saved_home = home ? home : "";
    setenv("HOME", "/x/home", 1);
    EXPECT_EQ(platform::registry_folder(), "/x/home/.config/orlek/registry");
    setenv("HOME", saved_home.c_str(), 1);
}

TEST(Folders, SpecialFoldersFollowTheXdgUserFolders)
{
    TestFolders folders;
    const char* home = getenv("HOME");
    std::string saved_home = home ? home : "";
    std::string fake_home = folders.root() + "/home";
    fs::create_directories(fake_home + "/.config");
    setenv("HOME", fake_home.c_str(), 1);
    // While these are set they take the place of .config and .local/share under HOME, and the
    // paths expected below would not hold.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");

    // Without user-dirs.dirs the documents folder is the usual one.
    EXPECT_EQ(platform::special_folder(5), fake_home + "/Documents");
    TestFolders::write_file(fake_home + "/.config/user-dirs.dirs",
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
    // The answer changes as soon as the file exists, so the first result must not be kept. "$HOME"
    // is expanded, and the comment and the desktop entry before the right line are passed over.
    EXPECT_EQ(platform::special_folder(5), fake_home + "/Papiere");
    EXPECT_EQ(platform::special_folder(7), fake_home + "/.config/autostart");
    EXPECT_EQ(platform::special_folder(2), fake_home + "/.local/share/applications");
    EXPECT_EQ(platform::special_folder(11), fake_home + "/.local/share/applications");
    // A number without a folder here gives an empty string, whether it is 36 or the made-up 1234.
    EXPECT_EQ(platform::special_folder(36), "");
    EXPECT_EQ(platform::special_folder(1234), "");
    fs::path program = platform::module_file_name();
    // Going up twice drops the program's name and then its folder: /opt/app/bin/test gives
    // /opt/app.
    EXPECT_EQ(platform::special_folder(38), program.parent_path().parent_path().string());
    setenv("HOME", saved_home.c_str(), 1);
}

TEST(Clock, TickCountAdvancesInMilliseconds)
{
    uint32_t before = platform::tick_count();
    usleep(20000);
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 4 it gives 20.
    // The upper bound leaves room for a slow machine, yet a counter in microseconds would show at
    // least 20000 and fail.
    uint32_t passed = platform::tick_count() - before;
    EXPECT_GE(passed, 20u);
    EXPECT_LT(passed, 5000u);
}
