/*
 * Checks the registry kept as text files, from the parser and writer up to several processes
 * changing one file. The RegistryFile tests work on text in memory; the RegistryStore tests use a
 * temporary folder and look at caching, replacing the file, permissions and locking. Key paths
 * given to RegistryFile include the root, while a store already stands for one root and takes the
 * rest. For the race test the program starts itself again as a writer, chosen by an environment
 * variable before any test runs.
 */
#include "platform/RegistryStore.h"
#include "runtime/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DescriptorHog.h"
#include "tests/support/TestFolders.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::RegistryFile;
using platform::RegistryStore;
using platform::RegistryValue;

namespace {

// The bytes are stored lowest first, whatever the machine's own order: 0x1f becomes 1f 00 00 00.
RegistryValue dword(uint32_t number)
{
    return { RegistryValue::Dword, { static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                                       static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24) } };
}

// Text is held as UTF-16, low byte first, with a closing zero unit that belongs to the data: "A"
// becomes 41 00 00 00.
RegistryValue text(std::u16string_view units)
{
    RegistryValue value { RegistryValue::Text, {} };
    for (char16_t unit : units) {
        value.data.push_back(static_cast<uint8_t>(unit));
        value.data.push_back(static_cast<uint8_t>(unit >> 8));
    }
    value.data.insert(value.data.end(), { 0, 0 });
    return value;
}

const std::string KEY = "HKEY_CURRENT_USER\\Software\\ORLEK";

// Started with ORLEK_STORE_CHILD set, this test program is a writer process for the tests
// below: it waits for the start signal (a file), then writes its values one by one, each
// a separate locked read-modify-write of the shared file.
const bool s_child = [] {
    const char* action = getenv("ORLEK_STORE_CHILD");
    if (!action)
        return false;
    std::string prefix = action;
    // A std::string cannot be made from a null pointer, so ORLEK_REGISTRY has to be set whenever
    // the child role is chosen.
    std::string go = std::string(getenv("ORLEK_REGISTRY")) + "/go";
    while (!fs::exists(go))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bool ok = true;
    // The write stands before "&& ok", so one failure is remembered but does not skip the writes
    // that follow.
    for (uint32_t i = 0; i < 40; ++i)
        ok = reg_set_dword(u"HKEY_CURRENT_USER\\Software\\ORLEK\\Race", from_utf8(prefix + std::to_string(i)), i) && ok;
    // And one value both processes write: one of them wins, neither breaks the file.
    ok = reg_set_string(u"HKEY_CURRENT_USER\\Software\\ORLEK\\Race", u"Shared", from_utf8(prefix)) && ok;
    _exit(ok ? 0 : 1);
}();

// Sets the file's modification time well into the past, so the store's cache trusts it.
void age_file(const std::string& path)
{
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    // Both the access and the modification time go back one minute. A file with a fresh stamp is
    // parsed at each query, and the parse counts in the tests would not hold.
    times[0].tv_sec -= 60;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}

TEST(RegistryFile, ParsesEveryValueForm)
{
    RegistryFile file = RegistryFile::parse(
        "\xEF\xBB\xBFREGEDIT4\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\ORLEK]\r\n"
        "\"Log\"=dword:0000001F\r\n"
        "\"Path\"=\"C:\\\\Temp\\\\\\\"x\\\"\"\r\n"
        "\"Odd\"=\"a\\b\"\r\n"
        "@=\"default\"\r\n"
        "  \"Spaced\" = dword:1  \r\n"
        "\"Multi\"=hex(7):41,00,00,00,\\\r\n"
        "  42,00,00,00,00,00\r\n"
        "\"Bin\"=hex:DE,ad\r\n"
        "\"Empty\"=hex:\r\n"
        "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\r\n");
    // None of the lines was set aside as unreadable, not even the byte order mark with the header
    // or the blank line.
    EXPECT_EQ(file.kept_line_count(), 0u);
    ASSERT_TRUE(file.find(KEY, "log"));
    EXPECT_EQ(*file.find(KEY, "log"), dword(0x1f));
    // Inside quotes a doubled backslash gives one backslash and a backslash before a quote gives
    // the quote, so the value is C:\Temp\"x".
    EXPECT_EQ(*file.find(KEY, "Path"), text(u"C:\\Temp\\\"x\""));
    EXPECT_EQ(*file.find(KEY, "Odd"), text(u"a\\b")); // a lone backslash is kept as it is
    EXPECT_EQ(*file.find(KEY, ""), text(u"default"));
    EXPECT_EQ(*file.find(KEY, "Spaced"), dword(1));
    // A backslash at the end of a hex line joins the next one to it: four bytes and six bytes make
    // one value of ten.
    EXPECT_EQ(*file.find(KEY, "Multi"), (RegistryValue { 7, { 0x41, 0, 0, 0, 0x42, 0, 0, 0, 0, 0 } }));
    EXPECT_EQ(*file.find(KEY, "Bin"), (RegistryValue { 3, { 0xde, 0xad } }));
    EXPECT_EQ(*file.find(KEY, "Empty"), (RegistryValue { 3, {} }));
    // The type in brackets is itself hexadecimal, so b is 11. Plain hex without brackets is type
    // 3.
    EXPECT_EQ(file.find(KEY, "Qword")->type, 11u);
}

TEST(RegistryFile, WrittenTextReadsBackTheSame)
{
    RegistryFile file;
    ASSERT_TRUE(file.set(KEY, "Log", dword(1)));
    ASSERT_TRUE(file.set(KEY + "\\Weather", "Top", text(u"UKXX0085")));
    ASSERT_TRUE(file.set(KEY + "\\Weather", "", text(u"\u00C4 \\ \"")));
    // A line break cannot stand inside a one-line quoted string, so this text is written as hex(1)
    // bytes and still reads back as text.
    ASSERT_TRUE(file.set(KEY + "\\Weather", "Lines", text(u"a\r\nb")));
    ASSERT_TRUE(file.set(KEY + "\\Weather", "Expand", { RegistryValue::ExpandText, { 0x25, 0, 0, 0 } }));
    ASSERT_TRUE(file.create_key(KEY + "\\Empty"));
    std::string written = file.to_text();
    // Keys and values come out in the order they were added. The empty name is written as @, and a
    // key without values keeps its header.
    EXPECT_EQ(written,
        "REGEDIT4\n"
        "\n[HKEY_CURRENT_USER\\Software\\ORLEK]\n"
        "\"Log\"=dword:00000001\n"
        "\n[HKEY_CURRENT_USER\\Software\\ORLEK\\Weather]\n"
        "\"Top\"=\"UKXX0085\"\n"
        "@=\"\xC3\x84 \\\\ \\\"\"\n"
        "\"Lines\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\n"
        "\"Expand\"=hex(2):25,00,00,00\n"
        "\n[HKEY_CURRENT_USER\\Software\\ORLEK\\Empty]\n");
    RegistryFile again = RegistryFile::parse(written);
    EXPECT_EQ(again.to_text(), written);
    EXPECT_TRUE(again.has_key(KEY + "\\EMPTY"));
    EXPECT_EQ(*again.find(KEY + "\\Weather", "Lines"), text(u"a\r\nb"));
}

TEST(RegistryFile, DamagedLinesAreKeptAndEverythingElseStillCounts)
{
    const std::string damaged =
        "garbage before any key\n"
        "[HKEY_CURRENT_USER\\Software\\ORLEK]\n"
        "\"Log\"=dword:00000001\n"
        "\"Broken\"=dword:xyz\n"
        "\"Unterminated\"=\"abc\n"
        "\"BadHex\"=hex:1,2,300\n"
        "\"Deleted\"=-\n"
        "; a comment\n"
        "\"BadUtf8\"=\"\xC3\x28\"\n"
        "[-HKEY_CURRENT_USER\\Software\\Gone]\n"
        "\"AfterBadHeader\"=dword:00000002\n"
        "[unclosed\n"
        "\"Top\"=\"UKXX0085\"\n"
        "\"Cut\"=hex:01,02,\\\n";
    RegistryFile file = RegistryFile::parse(damaged);
    EXPECT_EQ(*file.find(KEY, "Log"), dword(1));
    // "Top" follows the line "[unclosed" and is still found under the earlier key: a header that
    // cannot be read does not change the current key. The same holds for the value after the "[-"
    // line.
    EXPECT_EQ(*file.find(KEY, "Top"), text(u"UKXX0085"));
    EXPECT_EQ(*file.find(KEY, "AfterBadHeader"), dword(2));
    // Each fails for a reason of its own. In "BadHex", for example, 300 does not fit in a byte,
    // and in "BadUtf8" the byte C3 lacks its continuation byte.
    for (const char* name : { "Broken", "Unterminated", "BadHex", "Deleted", "BadUtf8", "Cut" })
        EXPECT_FALSE(file.find(KEY, name)) << name;
    // The six values above, the garbage line, the comment and the two headers that were not
    // accepted.
    EXPECT_EQ(file.kept_line_count(), 10u);

    // A change keeps every line it did not understand, word for word.
    ASSERT_TRUE(file.set(KEY, "Log", dword(0)));
    std::string written = file.to_text();
    for (const char* line : { "garbage before any key\n", "\"Broken\"=dword:xyz\n", "\"Unterminated\"=\"abc\n",
             "\"BadHex\"=hex:1,2,300\n", "\"Deleted\"=-\n", "; a comment\n", "\"BadUtf8\"=\"\xC3\x28\"\n",
             "[-HKEY_CURRENT_USER\\Software\\Gone]\n", "[unclosed\n", "\"Cut\"=hex:01,02,\\\n" })
        EXPECT_NE(written.find(line), std::string::npos) << line;
    EXPECT_NE(written.find("\"Log\"=dword:00000000\n"), std::string::npos);
    RegistryFile again = RegistryFile::parse(written);
    EXPECT_EQ(again.to_text(), written);
    // A value added after the kept line that ends in a backslash is not swallowed by it.
    ASSERT_TRUE(again.set(KEY, "New", dword(5)));
    // The kept "Cut" line ends in a backslash, so a value written directly after it would be read
    // as its continuation and vanish on the next parse.
    EXPECT_EQ(*RegistryFile::parse(again.to_text()).find(KEY, "New"), dword(5));
}

TEST(RegistryFile, RepeatedKeysJoinAndTheLaterValueWins)
{
    RegistryFile file = RegistryFile::parse(
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\ORLEK]\n\"A\"=dword:1\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\orlek]\n\"a\"=dword:2\n\"B\"=dword:3\n");
    // Key and value names are compared without regard to case, so both sections are one key and
    // "a" overwrites "A".
    EXPECT_EQ(*file.find(KEY, "A"), dword(2));
    EXPECT_EQ(*file.find(KEY, "B"), dword(3));
    // The first spelling of each name is kept, and short numbers are written out to eight digits.
    EXPECT_EQ(file.to_text(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\ORLEK]\n\"A\"=dword:00000002\n\"B\"=dword:00000003\n");
    EXPECT_TRUE(file.erase(KEY, "a"));
    EXPECT_FALSE(file.erase(KEY, "a"));
    EXPECT_FALSE(file.find(KEY, "A"));
}

TEST(RegistryStore, ReadsTheFileAgainOnlyWhenItChanged)
{
    TestFolders folders;
    RegistryStore& store = RegistryStore::for_root("HKEY_CURRENT_USER");
    std::string path = folders.registry() + "/HKEY_CURRENT_USER.reg";
    TestFolders::write_file(path, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\ORLEK]\n\"Log\"=dword:00000001\n");
    age_file(path);

    // Only differences in the count are checked, since the store may have parsed files for earlier
    // tests in the same process.
    uint64_t before = store.parse_count();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(store.query("Software\\ORLEK", "Log"), dword(1));
    EXPECT_EQ(store.parse_count(), before + 1);

    // Another process's change: a new file of the same size renamed over the old one.
    std::string replacement = folders.registry() + "/new.reg";
    // The text differs in one digit and has the same length, so the size cannot give the change
    // away.
    TestFolders::write_file(replacement, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\ORLEK]\n\"Log\"=dword:00000000\n");
    age_file(replacement);
    fs::rename(replacement, path);
    EXPECT_EQ(store.query("Software\\ORLEK", "Log"), dword(0));
    EXPECT_EQ(store.query("Software\\ORLEK", "Log"), dword(0));
    // The first query after the rename parsed the new file, and the second used the cache again.
    EXPECT_EQ(store.parse_count(), before + 2);

    // A file just written is read again until its time stamp lies safely behind.
    TestFolders::write_file(path, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\ORLEK]\n\"Log\"=dword:00000003\n");
    EXPECT_EQ(store.query("Software\\ORLEK", "Log"), dword(3));
    // Same size, and perhaps the same time stamp as the write just before. A store that trusted
    // such a fresh stamp could still answer 3.
    TestFolders::write_file(path, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\ORLEK]\n\"Log\"=dword:00000004\n");
    EXPECT_EQ(store.query("Software\\ORLEK", "Log"), dword(4));

    fs::remove(path);
    // A missing file means no value; the old contents are not kept for it.
    EXPECT_EQ(store.query("Software\\ORLEK", "Log"), std::nullopt);
}

// A process out of file descriptors cannot open the file to read it again (one just written is
// read at every query): what it read last stands, so that "Log" does not turn off for a moment
// (and the log, switched on again, start empty), and the file is read once it can be.
TEST(RegistryStore, ValuesReadBeforeStandWhileNoDescriptorIsLeft)
{
    TestFolders folders;
    RegistryStore& store = RegistryStore::for_root("HKEY_CURRENT_USER");
    std::string path = folders.registry() + "/HKEY_CURRENT_USER.reg";
    TestFolders::write_file(path, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\ORLEK]\n\"Log\"=dword:00000001\n");
    // This query loads the value that has to stand later.
    ASSERT_EQ(store.query("Software\\ORLEK", "Log"), dword(1));
    uint64_t parsed = store.parse_count();
    {
        DescriptorHog hog;
        EXPECT_EQ(store.query("Software\\ORLEK", "Log"), dword(1));
        // An unchanged count shows that the answer came from memory and not from another read.
        EXPECT_EQ(store.parse_count(), parsed);
    }
    // Outside the block, because writing the file needs a descriptor too.
    TestFolders::write_file(path, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\ORLEK]\n\"Log\"=dword:00000002\n");
    EXPECT_EQ(store.query("Software\\ORLEK", "Log"), dword(2));
}

TEST(RegistryStore, WritesKeepValuesFromADamagedFileAndTheFilesMode)
{
    TestFolders folders;
    RegistryStore& store = RegistryStore::for_root("HKEY_CURRENT_USER");
    std::string path = folders.registry() + "/HKEY_CURRENT_USER.reg";
    TestFolders::write_file(path, "[HKEY_CURRENT_USER\\Software\\ORLEK\\Weather]\n\"Top\"=\"UKXX0085\"\n\"Icon\"=dword:oops\n");
    // An unusual mode, to show that a write carries the file's permissions over and does not fall
    // back to a default.
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(store.set("Software\\ORLEK\\Weather", "Degree", dword(1)));
    std::string written = TestFolders::read_file(path);
    EXPECT_NE(written.find("\"Top\"=\"UKXX0085\"\n"), std::string::npos);
    EXPECT_NE(written.find("\"Icon\"=dword:oops\n"), std::string::npos);
    EXPECT_NE(written.find("\"Degree\"=dword:00000001\n"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // No temporary file is left behind.
    size_t entries = 0;
    // A name that starts with a dot counts as 100, so one leftover temporary file would push the
    // sum far past 2.
    for (const auto& entry : fs::directory_iterator(folders.registry()))
        entries += entry.path().filename().string().front() == '.' ? 100 : 1;
    EXPECT_EQ(entries, 2u); // the file and its lock file

    EXPECT_TRUE(store.erase("Software\\ORLEK\\Weather", "top"));
    EXPECT_FALSE(store.erase("Software\\ORLEK\\Weather", "Top"));
    EXPECT_EQ(store.query("Software\\ORLEK\\Weather", "Top"), std::nullopt);
    // Erasing rewrites the file as well and must keep the unreadable line just as setting does.
    EXPECT_NE(TestFolders::read_file(path).find("\"Icon\"=dword:oops\n"), std::string::npos);
}

TEST(RegistryStore, AFileThatCannotBeReadIsNeverReplaced)
{
    TestFolders folders;
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    std::string path = folders.registry() + "/HKEY_CURRENT_USER.reg";
    TestFolders::write_file(path, "[HKEY_CURRENT_USER\\Software\\ORLEK]\n\"Log\"=dword:00000001\n");
    // The file can be written but not read. Taking it for an empty one and saving over it would
    // lose "Log", so the set has to fail.
    chmod(path.c_str(), 0200);
    EXPECT_FALSE(RegistryStore::for_root("HKEY_CURRENT_USER").set("Software\\ORLEK", "Other", dword(1)));
    // Made readable again so that the test can check that the text is untouched.
    chmod(path.c_str(), 0600);
    EXPECT_EQ(TestFolders::read_file(path), "[HKEY_CURRENT_USER\\Software\\ORLEK]\n\"Log\"=dword:00000001\n");
}

TEST(RegistryStore, RegistryFolderIsMadeWhenFirstWritten)
{
    TestFolders folders;
    std::string nested = folders.root() + "/config/orlek/registry";
    // The store already exists for this root in the tests above, so it has to follow the variable
    // as it stands at the time of the call.
    setenv("ORLEK_REGISTRY", nested.c_str(), 1);
    EXPECT_TRUE(reg_set_dword(MAKER_KEY, u"Log", 1));
    EXPECT_TRUE(fs::exists(nested + "/HKEY_CURRENT_USER.reg"));
    struct stat info {};
    ASSERT_EQ(stat(nested.c_str(), &info), 0);
    // The folder is open to its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(RegistryStore, ValuesPersistAcrossProcesses)
{
    TestFolders folders;
    // A program started later sees what this one wrote, and this one sees what it wrote.
    ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"Top", u"UKXX0085"));
    std::string reg = std::string(WEATHER_TOOLS_DIR) + "/reg";
    ASSERT_TRUE(fs::exists(reg)) << "the reg tool is built with the tests";
    ChildProcess get(reg, { "get", to_utf8(APPLICATION_KEY), "Top" }, {}, ChildProcess::Output::Captured);
    ASSERT_TRUE(get.started());
    EXPECT_EQ(get.finish(std::chrono::seconds(30)), 0) << get.error();
    EXPECT_EQ(get.output(), "UKXX0085\n");

    ChildProcess set(reg, { "set", to_utf8(APPLICATION_KEY), "Degree", "dword", "0x10" });
    ASSERT_TRUE(set.started());
    EXPECT_EQ(set.finish(std::chrono::seconds(30)), 0);
    uint32_t degree = 0;
    // The tool changed the file behind this process's back, so its store has to notice the change
    // and read again. The 0x10 given to the tool is 16.
    EXPECT_TRUE(reg_get_dword(APPLICATION_KEY, u"Degree", degree));
    EXPECT_EQ(degree, 16u);
}

TEST(RegistryStore, TwoProcessesWritingAtOnceBothKeepTheirValues)
{
    TestFolders folders;
    ASSERT_TRUE(reg_set_dword(APPLICATION_KEY, u"Before", 1));
    // A writer left waiting by a failed start is killed when the test ends.
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (const char* prefix : { "First", "Second" }) {
        // Each child waits for the "go" file, so neither starts writing while the other is still
        // being launched.
        writers.push_back(std::make_unique<ChildProcess>("/proc/self/exe", std::vector<std::string> {},
            ChildProcess::environment_with({ std::string("ORLEK_STORE_CHILD=") + prefix })));
        ASSERT_TRUE(writers.back()->started());
    }
    // Written only after both have started, which makes their 41 writes each overlap. Without a
    // lock around the whole read, change and write, one process would save an old copy over the
    // other's values.
    TestFolders::write_file(folders.registry() + "/go", "");
    for (auto& writer : writers)
        EXPECT_EQ(writer->finish(std::chrono::seconds(30)), 0);

    const String race = u"HKEY_CURRENT_USER\\Software\\ORLEK\\Race";
    for (const char* prefix : { "First", "Second" }) {
        for (uint32_t i = 0; i < 40; ++i) {
            // Lies outside 0 to 39, so a variable that the read left alone cannot pass for a right
            // answer.
            uint32_t value = 1000;
            EXPECT_TRUE(reg_get_dword(race, from_utf8(prefix + std::to_string(i)), value)) << prefix << i;
            EXPECT_EQ(value, i);
        }
    }
    String shared;
    EXPECT_TRUE(reg_get_string(race, u"Shared", shared));
    // Either writer may be last, but the value must be one of the two whole words.
    EXPECT_TRUE(shared == u"First" || shared == u"Second");
    // The value set before the race has to come through all the rewrites as well.
    uint32_t before = 0;
    EXPECT_TRUE(reg_get_dword(APPLICATION_KEY, u"Before", before));
}
