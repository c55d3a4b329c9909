/*
 * Checks where the platform layer looks for its registry, temp, runtime and user folders, which
 * permissions private folders get, and that the tick counter runs in milliseconds. The folder
 * choices follow environment variables, and tests change these and ask again within one process,
 * so an answer must not be remembered from an earlier call. TestFolders supplies folders for a
 * single test; HOME is saved and put back by hand where a test replaces it.
 */
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "tests/support/ProcessFolders.h"
#include "tests/support/TestFolders.h"

#include <cstdlib>
#include <filesystem>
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
        // The inner block ends the object's life before the last check, which needs its destructor
        // to have run.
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
    // /proc/self/exe is Linux's link to the running program. equivalent compares the files
    // themselves, so a different spelling of the same path still passes.
    EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

TEST(Folders, TempFolderIsTmpdirWhenSet)
{
    TestFolders folders;
    EXPECT_EQ(platform::temp_folder(), folders.temp());
    // A trailing slash in TMPDIR is taken off, so the result compares equal to the plain path.
    setenv("TMPDIR", (folders.temp() + "/").c_str(), 1);
    EXPECT_EQ(platform::temp_folder(), folders.temp());
}

TEST(Folders, PrivateFolders)
{
    TestFolders folders;
    auto mode_of = [](const std::string& path) {
        struct stat info {};
        // lstat looks at the path itself and does not follow a link; the mask leaves the
        // permission bits and drops the file type.
        lstat(path.c_str(), &info);
        return info.st_mode & 0777;
    };
    std::string fresh = folders.root() + "/fresh";
    EXPECT_TRUE(platform::make_private_folder(fresh));
    EXPECT_EQ(mode_of(fresh), 0700u);

    std::string open_folder = folders.root() + "/open";
    fs::create_directory(open_folder);
    // The mode is set explicitly because the umask may have narrowed what create_directory made.
    // An existing folder of one's own is tightened from 0777 to 0700, not refused.
    chmod(open_folder.c_str(), 0777);
    EXPECT_TRUE(platform::make_private_folder(open_folder));
    EXPECT_EQ(mode_of(open_folder), 0700u);

    std::string link = folders.root() + "/link";
    fs::create_directory_symlink(fresh, link);
    // The link leads to a folder that passed above, so the refusal is about the link and not its
    // target.
    EXPECT_FALSE(platform::make_private_folder(link));
    std::string file = folders.root() + "/file";
    TestFolders::write_file(file, "");
    EXPECT_FALSE(platform::make_private_folder(file));
    // Only the last level is created; a missing parent is a failure.
    EXPECT_FALSE(platform::make_private_folder(folders.root() + "/missing/parent"));

    // A folder another user made is not ours to put files in.
    std::string foreign = folders.root() + "/foreign";
    fs::create_directory(foreign);
    // Root gives the folder to user 65534; anyone else tries to give it to root, which normally
    // fails, and the check is then skipped. A group of -1 leaves the group as it is.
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

TEST(Folders, RuntimeFolderThatIsALinkIsRefused)
{
    TestFolders folders;
    fs::create_directory(folders.root() + "/elsewhere");
    fs::create_directory_symlink(folders.root() + "/elsewhere", folders.runtime() + "/orlek");
    // Refusal shows as an empty path, which callers must test for before they append a file name.
    EXPECT_EQ(platform::runtime_folder(), "");
}

TEST(Folders, RegistryFolderChoice)
{
    TestFolders folders;
    EXPECT_EQ(platform::registry_folder(), folders.registry());
    // Taking away one variable at a time uncovers the next choice: ORLEK_REGISTRY as the folder
    // itself, then XDG_CONFIG_HOME, then .config under HOME.
    unsetenv("ORLEK_REGISTRY");
    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(platform::registry_folder(), "/x/config/orlek/registry");
    unsetenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    // A copy is needed, since the pointer from getenv may no longer hold the old text once setenv
    // has changed HOME.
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
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");

    // Without user-dirs.dirs the documents folder is the usual one.
    EXPECT_EQ(platform::special_folder(5), fake_home + "/Documents");
    // The file appears between two calls and the second must see it, with $HOME in the value
    // replaced: "Documents" turns into "Papiere".
    TestFolders::write_file(fake_home + "/.config/user-dirs.dirs",
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
    EXPECT_EQ(platform::special_folder(5), fake_home + "/Papiere");
    EXPECT_EQ(platform::special_folder(7), fake_home + "/.config/autostart");
    EXPECT_EQ(platform::special_folder(2), fake_home + "/.local/share/applications");
    EXPECT_EQ(platform::special_folder(11), fake_home + "/.local/share/applications");
    // Numbers without a folder give an empty string, not a fallback.
    EXPECT_EQ(platform::special_folder(36), "");
    EXPECT_EQ(platform::special_folder(1234), "");
    fs::path program = platform::module_file_name();
    // Number 38 is two steps up from the program: /a/bin/program gives /a.
    EXPECT_EQ(platform::special_folder(38), program.parent_path().parent_path().string());
    setenv("HOME", saved_home.c_str(), 1);
}

TEST(Clock, TickCountAdvancesInMilliseconds)
{
    uint32_t before = platform::tick_count();
    usleep(20000);
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32.
    uint32_t passed = platform::tick_count() - before;
    EXPECT_GE(passed, 20u);
    // The upper bound is wide so that a busy machine does not fail the test, yet a counter in
    // microseconds would.
    EXPECT_LT(passed, 5000u);
}
