/*
 * Checks path macro expansion, the choice of the data folder, joining, deletion and the folder
 * walk against real folders on disk. Expected values are built from the folders that TestFolders
 * reports or from a program path set by override_app_path_for_testing. The results depend on state
 * shared by the whole process, namely the program path, HOME and the XDG variables, so a test sets
 * what it relies on before it expands anything. The walk tests use a fixture that fills the
 * program folder and a visitor that writes down its calls, so their order is compared too.
 */
#include "runtime/DataFolder.h"
#include "runtime/Paths.h"
#include "tests/support/TestFolders.h"

#include <filesystem>
#include <optional>
#include <gtest/gtest.h>
#include <vector>

namespace fs = std::filesystem;

TEST(Paths, MacrosComeFromTheProgramPath)
{
    TestFolders folders("Weather");
    String app = from_utf8(folders.app());
    EXPECT_EQ(get_app_path(), app + u"/Weather");
    EXPECT_EQ(expand_path(u"%app_full_name%"), app + u"/Weather");
    EXPECT_EQ(expand_path(u"%app_path%"), app);
    EXPECT_EQ(expand_path(u"%app_name%.txt"), u"Weather.txt");
    // This macro is the parent of the program's own folder, so it moves with the program path.
    EXPECT_EQ(expand_path(u"%program_files%"), from_utf8(fs::path(folders.app()).parent_path().string()));
}

TEST(Paths, ExpansionRules)
{
    TestFolders folders;
    // A fixed program path lets the table spell out whole results, with a blank in a folder name
    // among them. The test does not create this folder.
    override_app_path_for_testing(u"/opt/Program Files/Weather/Weather");
    struct Case {
        String path;
        String expected;
    };
    // One replacement is made at most: in `%app_path%%app_name%` the second macro no longer stands
    // at the start, so it stays as text.
    const Case cases[] = {
        // Doubled separators stay doubled, and both kinds become '/'.
        { u"%app_path%//downloads//_X.xml", u"/opt/Program Files/Weather//downloads//_X.xml" },
        { u"%app_path%\\\\downloads\\_X.xml", u"/opt/Program Files/Weather//downloads/_X.xml" },
        // Macros count only at the very start, and are matched with their case.
        { u"a/%app_path%", u"a/%app_path%" },
        { u"%APP_PATH%/x", u"%APP_PATH%/x" },
        { u"%app_path%%app_name%", u"/opt/Program Files/Weather%app_name%" },
        { u"/Temp/Weather.txt", u"/Temp/Weather.txt" },
        { u"\\Temp\\Weather.txt", u"/Temp/Weather.txt" },
        { u"%app_name%", u"Weather" },
        { u"%windows%/x", u"/x" }, // no such folder here: the rest follows directly
        { u"", u"" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand_path(c.path), c.expected) << to_utf8(c.path);
}

TEST(Paths, OverrideRecomputesTheCachedValues)
{
    TestFolders folders;
    override_app_path_for_testing(u"/a/b/Nimbor");
    // This use between the two overrides matters: a name kept from here would make the next
    // expansion return Nimbor again.
    EXPECT_EQ(expand_path(u"%app_name%"), u"Nimbor");
    override_app_path_for_testing(u"/c/Weather");
    EXPECT_EQ(expand_path(u"%app_name%"), u"Weather");
    EXPECT_EQ(expand_path(u"%app_path%"), u"/c");
}

TEST(Paths, DocumentsMacroFollowsTheUserFolders)
{
    TestFolders folders;
    // The value is copied because setenv may invalidate the pointer getenv returned, and a null
    // pointer must not reach std::string.
    std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    std::string home = folders.root() + "/home";
    fs::create_directories(home + "/.config");
    setenv("HOME", home.c_str(), 1);
    // By the XDG convention this variable takes the place of $HOME/.config, so a value from the
    // caller's environment would hide the file written below.
    unsetenv("XDG_CONFIG_HOME");
    // `$HOME` reaches the file as written; whoever reads the file has to replace it, giving home +
    // "/Docs".
    TestFolders::write_file(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EXPECT_EQ(expand_path(u"%my_documents%\\a.txt"), from_utf8(home + "/Docs/a.txt"));
    // Looked up on every use, not kept.
    TestFolders::write_file(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    EXPECT_EQ(expand_path(u"%my_documents%"), u"/srv/docs");
    setenv("HOME", saved_home.c_str(), 1);
}

TEST(Paths, TheDataFolderIsTheProgramFolderUnlessThatIsReadOnly)
{
    TestFolders folders;
    std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    std::string home = folders.root() + "/home";
    setenv("HOME", home.c_str(), 1);
    struct Case {
        const char* name;
        bool read_only;
        std::optional<std::string> data_home; // XDG_DATA_HOME, unset when missing
        std::string expected;                 // empty: the program folder itself
    };
    const Case cases[] = {
        { "writable", false, folders.data_home(), "" },
        { "read-only", true, folders.data_home(), folders.data_home() + "/orlek-weather" },
        { "read-only, no XDG_DATA_HOME", true, std::nullopt, home + "/.local/share/orlek-weather" },
        // A relative XDG_DATA_HOME is not a data folder; the home one is taken instead.
        { "read-only, relative XDG_DATA_HOME", true, "relative/data", home + "/.local/share/orlek-weather" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both places are emptied so that a folder made by an earlier case cannot satisfy, or
        // break, the checks of this one.
        fs::remove_all(home);
        fs::remove_all(folders.data_home());
        if (c.data_home)
            setenv("XDG_DATA_HOME", c.data_home->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        // Replacing sets exactly these bits: read and enter for owner and group, or everything for
        // the owner alone. The override follows, so that values derived from the program path are
        // set anew before the data folder is prepared.
        fs::permissions(folders.app(), c.read_only ? fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec : fs::perms::owner_all,
            fs::perm_options::replace);
        override_app_path_for_testing(from_utf8(folders.app() + "/Weather"));

        std::string expected = c.expected.empty() ? folders.app() : c.expected;
        EXPECT_EQ(prepare_data_folder(), from_utf8(expected));
        EXPECT_EQ(get_data_path(), from_utf8(expected));
        // native_path gives a std::string for system calls, and here too the doubled separator
        // survives.
        EXPECT_EQ(native_path(u"%data_path%//settings.xml"), expected + "//settings.xml");
        // Nimbor writes into downloads/ without making it: the data folder comes with one.
        EXPECT_TRUE(fs::is_directory(expected + "/downloads"));
        if (c.expected.empty()) {
            // The program folder keeps today's behaviour: nothing is made outside it.
            EXPECT_FALSE(fs::exists(folders.data_home()));
            EXPECT_FALSE(fs::exists(home));
        } else {
            // A folder made for the user's data is closed to group and others. The mask drops
            // special bits such as set-group-ID before comparing.
            EXPECT_EQ(fs::status(expected).permissions() & fs::perms::all, fs::perms::owner_all);
        }
    }
    // The last case leaves the folder read-only, and entries cannot be removed from a folder
    // without write permission.
    fs::permissions(folders.app(), fs::perms::owner_all, fs::perm_options::replace);
    setenv("HOME", saved_home.c_str(), 1);
}

TEST(Paths, JoinPath)
{
    EXPECT_EQ(join_path(u"a", u"b"), u"a/b");
    EXPECT_EQ(join_path(u"a/", u"b"), u"a/b");
    EXPECT_EQ(join_path(u"a\\", u"b"), u"a/b");
    EXPECT_EQ(join_path(u"a//", u"b"), u"a//b"); // one separator removed, no more
    // With an empty first part no separator is added; "/b" would be an absolute path.
    EXPECT_EQ(join_path(u"", u"b"), u"b");
}

TEST(Paths, TempPathIsInTheTempFolder)
{
    TestFolders folders("Nimbor");
    // Macros count only at the start of a path, so the name has to be expanded before the temp
    // folder is put in front of it.
    EXPECT_EQ(temp_path(u"%app_name%.txt"), from_utf8(folders.temp() + "/Nimbor.txt"));
}

TEST(Paths, DeleteFile)
{
    TestFolders folders;
    TestFolders::write_file(folders.app() + "/old.xml", "x");
    EXPECT_TRUE(delete_file(u"%app_path%/old.xml"));
    EXPECT_FALSE(fs::exists(folders.app() + "/old.xml"));
    // The file is gone by now, and deleting a missing file reports false.
    EXPECT_FALSE(delete_file(u"%app_path%/old.xml"));
    EXPECT_FALSE(delete_file(u"%app_path%/downloads")); // a folder is not a file
}

namespace {

// Notes each call as "file ..." or "folder ..." in one list, so a test can check how the two kinds
// are interleaved.
class Recorder final : public FileVisitor {
public:
    explicit Recorder(size_t stop_after = SIZE_MAX)
        : m_stop_after(stop_after)
    {
    }
    bool on_file(const String& path) override { return record(u"file " + path); }
    bool on_folder(const String& path) override { return record(u"folder " + path); }
    std::vector<std::string> seen;

private:
    // The line is stored before the count is compared. With a limit of 4, calls one to three
    // return true and the fourth is still recorded but returns false.
    bool record(const String& line)
    {
        seen.push_back(to_utf8(line));
        return seen.size() < m_stop_after;
    }
    size_t m_stop_after;
};

}

class ForEachFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "b.lng" is written before "A.LNG", so the sorted results below do not simply repeat the
        // order of creation.
        for (const char* file : { "b.lng", "A.LNG", "c.txt", "noext", "sub/d.lng", "sub/deeper/e.lng", "other/f.lng" }) {
            fs::create_directories(fs::path(m_folders.app() + "/" + file).parent_path());
            TestFolders::write_file(m_folders.app() + "/" + file, "x");
        }
    }
    TestFolders m_folders;
};

TEST_F(ForEachFile, FilesThenFoldersMatchingThePatternsWithoutRegardToCase)
{
    Recorder recorder;
    EXPECT_TRUE(for_each_file(recorder, u"%app_path%", u"*.lng", u"do_not_search", false));
    // Paths come back with the caller's folder text, macro included, so a visitor has to expand
    // them before using them with the system.
    EXPECT_EQ(recorder.seen, (std::vector<std::string> { "file %app_path%/A.LNG", "file %app_path%/b.lng" }));

    Recorder everything;
    // "*.*" also matches "noext", which has no dot, and the trailing '/' is not doubled. Folders
    // are reported even without recursion, but not entered.
    for_each_file(everything, u"%app_path%/", u"*.*", u"*", false);
    EXPECT_EQ(everything.seen, (std::vector<std::string> { "file %app_path%/A.LNG", "file %app_path%/b.lng",
                                  "file %app_path%/c.txt", "file %app_path%/noext", "folder %app_path%/downloads",
                                  "folder %app_path%/other", "folder %app_path%/sub" }));
}

TEST_F(ForEachFile, RecursiveWalkEntersOnlyMatchingFolders)
{
    Recorder recorder;
    // "deeper" does not match "s*", so it is neither reported nor entered although its parent was.
    for_each_file(recorder, u"%app_path%", u"?.lng", u"s*", true);
    EXPECT_EQ(recorder.seen, (std::vector<std::string> { "file %app_path%/A.LNG", "file %app_path%/b.lng",
                                 "folder %app_path%/sub", "file %app_path%/sub/d.lng" }));

    Recorder deep;
    // A folder is reported before its contents, and having no matching file does not keep the walk
    // from going deeper.
    for_each_file(deep, u"%app_path%", u"e.lng", u"*", true);
    EXPECT_EQ(deep.seen, (std::vector<std::string> { "folder %app_path%/downloads", "folder %app_path%/other",
                             "folder %app_path%/sub", "folder %app_path%/sub/deeper", "file %app_path%/sub/deeper/e.lng" }));
}

TEST_F(ForEachFile, FalseFromTheVisitorStopsTheWholeWalk)
{
    Recorder recorder(4);
    // Stopping early still returns true. The fourth record is the folder "other"; neither its file
    // f.lng nor the next folder "sub" is reported.
    EXPECT_TRUE(for_each_file(recorder, u"%app_path%", u"*.lng", u"*", true));
    // The fourth call, made in the first sub-folder, is the last one.
    EXPECT_EQ(recorder.seen, (std::vector<std::string> { "file %app_path%/A.LNG", "file %app_path%/b.lng",
                                 "folder %app_path%/downloads", "folder %app_path%/other" }));
}

TEST_F(ForEachFile, MissingFolderAndLinkLoops)
{
    Recorder none;
    EXPECT_TRUE(for_each_file(none, u"%app_path%/missing", u"*", u"*", true));
    EXPECT_TRUE(none.seen.empty());

    // The link leads back to the program folder, which holds "sub" again, so following it would
    // never end. It is reported like a folder but not entered.
    fs::create_directory_symlink(m_folders.app(), m_folders.app() + "/sub/loop");
    Recorder recorder;
    for_each_file(recorder, u"%app_path%/sub", u"*.xml", u"*", true);
    EXPECT_EQ(recorder.seen, (std::vector<std::string> { "folder %app_path%/sub/deeper", "folder %app_path%/sub/loop" }));
}
