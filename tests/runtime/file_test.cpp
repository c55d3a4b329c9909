/*
 * Exercises file access on a real disk and compares the results with what the standard library and
 * POSIX calls see there. Each test makes its own TestFolders first; the code under test is mostly
 * given %app_path% names, while the checks use native paths, so the expansion of names is covered
 * as well. Contents are mostly prepared and checked through TestFolders::write_file and read_file,
 * so File seldom has to vouch for itself. Opens that could hang run on a second thread with a
 * limit of five seconds, which turns a hang into a failure.
 */
#include "runtime/DateTime.h"
#include "runtime/File.h"
#include "tests/support/TestFolders.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Makes room for n bytes, then shrinks to the count that read reports, so a short read gives a
// short string and not one padded with NUL bytes. Asking for 100 with six bytes left returns six.
std::string read_back(File& file, uint32_t n)
{
    std::string bytes(n, '\0');
    bytes.resize(file.read(bytes.data(), n));
    return bytes;
}

}

// The blocks share one file and depend on their order: eleven bytes are created, one is appended,
// the twelve are read, the first is replaced, and a last Create empties the file. Each File leaves
// its scope before the next one opens the path.
TEST(File, TheFourModes)
{
    TestFolders folders;
    // Spelled with a backslash here and with a slash in native: both must lead to the same file.
    const String path = u"%app_path%\\data.bin";
    const std::string native = folders.app() + "/data.bin";

    EXPECT_FALSE(File(path, File::Read).is_open()); // read opens only what exists
    {
        File file(path, File::Create);
        ASSERT_TRUE(file.is_open());
        EXPECT_EQ(file.write("hello world", 11), 11u);
        EXPECT_EQ(file.size(), 11u);
        char byte;
        EXPECT_EQ(file.read(&byte, 1), 0u); // written for writing only
    }
    {
        File file(path, File::Append);
        ASSERT_TRUE(file.is_open());
        // Appending starts at the old end, so the position is 11 before anything has been written.
        EXPECT_EQ(file.tell(), 11u);
        file.write("!", 1);
    }
    EXPECT_EQ(TestFolders::read_file(native), "hello world!");
    {
        File file(path, File::Read);
        ASSERT_TRUE(file.is_open());
        EXPECT_EQ(file.size(), 12u);
        // The position runs from 0 to 5 with this read, to 6 with the skip over the blank, and to
        // 12 with a request for 100 that finds six bytes.
        EXPECT_EQ(read_back(file, 5), "hello");
        EXPECT_EQ(file.skip(1), 1u);
        EXPECT_EQ(file.tell(), 6u);
        EXPECT_EQ(read_back(file, 100), "world!");
        EXPECT_EQ(file.skip(10), 0u); // nothing left to skip
        // Offsets count from the start of the file. Offset 3 of "hello world!" is the second l, so
        // two bytes give "lo" and leave the position at 5. The refused write must not move it, or
        // the reads to the end below would start elsewhere.
        EXPECT_TRUE(file.seek(3));
        EXPECT_EQ(read_back(file, 2), "lo");
        EXPECT_EQ(file.write("x", 1), 0u);
        // The rest from where reading stands, or as much of it as the limit lets through.
        EXPECT_EQ(file.read_to_end(3), " wo");
        EXPECT_EQ(file.read_to_end(), "rld!");
        EXPECT_EQ(file.read_to_end(), "");
    }
    {
        File file(path, 7); // any other mode: read and write, the file kept
        ASSERT_TRUE(file.is_open());
        // This mode starts at position 0, so the J takes the place of the h; nothing is added at
        // the end.
        EXPECT_EQ(file.write("J", 1), 1u);
        // The write left the position at 1, and the whole word is wanted.
        EXPECT_TRUE(file.seek(0));
        EXPECT_EQ(read_back(file, 5), "Jello");
    }
    {
        File file(path, File::Create); // create empties
        EXPECT_EQ(file.size(), 0u);
    }
    {
        File file(u"%app_path%/new.bin", File::ReadWrite); // and opens always
        EXPECT_TRUE(file.is_open());
    }
    EXPECT_TRUE(fs::exists(folders.app() + "/new.bin"));
}

// Create makes a file but not the folder it belongs in, so a missing parent is a sure way to get a
// File that is not open. Each call on it has to answer 0 or false instead of failing in some
// harsher way.
TEST(File, AFileThatIsNotOpenAnswersZero)
{
    TestFolders folders;
    File file(u"%app_path%/missing/none.bin", File::Create);
    EXPECT_FALSE(file.is_open());
    char buffer[4];
    EXPECT_EQ(file.read(buffer, 4), 0u);
    EXPECT_EQ(file.write(buffer, 4), 0u);
    EXPECT_EQ(file.skip(4), 0u);
    EXPECT_EQ(file.size(), 0u);
    EXPECT_FALSE(file.seek(0));
    EXPECT_EQ(file.tell(), 0u);
    // There is no result to compare: getting past this call is the check.
    file.flush();
}

// On POSIX systems a plain open for reading succeeds on a folder, so the refusal has to come from
// File. One folder bears a language file's name; the other, downloads, is made by TestFolders.
TEST(File, AFolderCannotBeOpenedForReading)
{
    TestFolders folders;
    std::filesystem::create_directory(folders.app() + "/english.lng");
    File folder(u"%app_path%/english.lng", File::Read);
    EXPECT_FALSE(folder.is_open());
    File downloads(u"%app_path%/downloads", File::Read);
    EXPECT_FALSE(downloads.is_open());
}

// The names asked for differ from the stored ones in case alone. On a file system that tells case
// apart, a plain open would find neither file, so the match is File's own work.
TEST(File, ReadingFindsANameWithoutRegardToCase)
{
    TestFolders folders;
    TestFolders::write_file(folders.app() + "/russian.lng", "ru");
    TestFolders::write_file(folders.app() + "/English.lng", "en");
    File russian(u"%app_path%/RUSSIAN.lng", File::Read);
    ASSERT_TRUE(russian.is_open());
    EXPECT_EQ(read_back(russian, 10), "ru");
    File english(u"%app_path%/english.LNG", File::Read);
    ASSERT_TRUE(english.is_open());
    EXPECT_EQ(read_back(english, 10), "en");
    // Only the last component is matched so, and only for reading: writing makes the exact name.
    EXPECT_FALSE(File(u"%app_path%/../APP/russian.lng", File::Read).is_open());
    { File created(u"%app_path%/RUSSIAN.lng", File::Create); }
    EXPECT_TRUE(fs::exists(folders.app() + "/RUSSIAN.lng"));
    // Had Create matched loosely as reading does, it would have emptied this file.
    EXPECT_EQ(TestFolders::read_file(folders.app() + "/russian.lng"), "ru");
}

TEST(File, LinksInTheTempFolderAreNotFollowed)
{
    TestFolders folders;
    TestFolders::write_file(folders.root() + "/victim", "precious");
    // The target lies outside the temp folder and has contents, so a Create that followed the link
    // would show as a lost "precious".
    fs::create_symlink(folders.root() + "/victim", folders.temp() + "/Weather.txt");
    EXPECT_FALSE(File(from_utf8(folders.temp() + "/Weather.txt"), File::Create).is_open());
    EXPECT_FALSE(File(from_utf8(folders.temp() + "/Weather.txt"), File::Read).is_open());
    EXPECT_EQ(TestFolders::read_file(folders.root() + "/victim"), "precious");
    // Elsewhere a link is an ordinary way to place a file.
    fs::create_symlink(folders.root() + "/victim", folders.app() + "/settings.xml");
    EXPECT_TRUE(File(u"%app_path%/settings.xml", File::Read).is_open());
}

TEST(File, AFileOfAnotherUserInTheTempFolderIsNeitherEmptiedNorUsed)
{
    TestFolders folders;
    const std::string planted = folders.temp() + "/Weather.txt";
    TestFolders::write_file(planted, "planted");
    // With mode 0666 everybody may read and write the file, so the permission bits cannot be the
    // reason for the refusal. What remains is its owner.
    chmod(planted.c_str(), 0666);
    // Root gives the file to user 65534; anyone else tries to give it to user 0, which the system
    // normally forbids, and the test is skipped. A group of -1 leaves the group as it is.
    if (chown(planted.c_str(), geteuid() == 0 ? 65534 : 0, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    EXPECT_FALSE(File(from_utf8(planted), File::Create).is_open());
    EXPECT_FALSE(File(from_utf8(planted), File::Read).is_open());
    EXPECT_EQ(TestFolders::read_file(planted), "planted");
}

// A pipe placed under the log's name in a shared temp folder would hold the program at its
// first log line, since opening a pipe waits for its other end.
TEST(File, APipeInTheTempFolderIsRefusedWithoutWaiting)
{
    TestFolders folders;
    const std::string pipe = folders.temp() + "/Weather.txt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (int mode : { File::Create, File::Read, File::Append }) {
        // A blocked open cannot be timed out on its own thread, hence the second one. The future
        // from std::async waits for its thread when it is destroyed, so a stuck open has to be
        // released before the loop can go on.
        auto opening = std::async(std::launch::async, [&] { return File(from_utf8(pipe), mode).is_open(); });
        if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Give the waiting open its other end so that the thread can finish.
            int other_end = open(pipe.c_str(), (mode == File::Read ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
            // A write-only open with O_NONBLOCK fails while the pipe has no reader, for example if
            // the thread has not yet reached its own open. O_RDWR is both ends at once and does
            // not wait on Linux.
            if (mode == File::Read && other_end < 0)
                other_end = open(pipe.c_str(), O_RDWR);
            // The descriptor is closed only after this wait, since closing it sooner could take
            // the other end away again before the thread has got through.
            opening.wait();
            if (other_end >= 0)
                close(other_end);
            ADD_FAILURE() << "opening mode " << mode << " waited for the pipe's other end";
            continue;
        }
        EXPECT_FALSE(opening.get()) << "mode " << mode;
    }
}

// Three writes in a row: one makes the file, one replaces it, and one fails because its folder is
// missing. The listing at the end shows what they leave behind.
TEST(File, WriteFileAtomically)
{
    TestFolders folders;
    const std::string native = folders.app() + "/settings.xml";
    EXPECT_TRUE(write_file_atomically(u"%app_path%/settings.xml", "first"));
    EXPECT_EQ(TestFolders::read_file(native), "first");
    // A mode set by hand, so that the replacement can only have it by taking it over from the old
    // file.
    chmod(native.c_str(), 0640);
    struct stat before {};
    stat(native.c_str(), &before);

    // The length is needed because of the NUL inside: 6 bytes, the NUL and 8 more make 15. Without
    // it the string would end after "second".
    EXPECT_TRUE(write_file_atomically(u"%app_path%\\settings.xml", std::string("second\0with nul", 15)));
    EXPECT_EQ(TestFolders::read_file(native), std::string("second\0with nul", 15));
    struct stat after {};
    stat(native.c_str(), &after);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_NE(after.st_ino, before.st_ino); // a new file took the old one's place

    EXPECT_FALSE(write_file_atomically(u"%app_path%/missing/settings.xml", "x"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folders.app()))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "downloads", "settings.xml" })); // no temporary file left
}

TEST(FileInfo, Snapshot)
{
    TestFolders folders;
    const std::string native = folders.app() + "/downloads/_UKXX0085.xml";
    TestFolders::write_file(native, std::string(1234, 'x'));
    // The first entry is the access time, the second the modification time. The half second shows
    // whether the fraction survives.
    timespec times[2] = { { 1142431625, 500000000 }, { 1142431625, 500000000 } }; // 2006-03-15 14:07:05.5 UTC
    utimensat(AT_FDCWD, native.c_str(), times, 0);

    FileInfo file(u"%app_path%//downloads//_UKXX0085.xml");
    EXPECT_TRUE(file.exists());
    EXPECT_FALSE(file.is_read_only());
    // A plain writable file has exactly this value. Further down, a folder carries the bit 0x10
    // and a read-only file has 0x01.
    EXPECT_EQ(file.attributes(), 0x80u);
    EXPECT_EQ(file.size_low(), 1234u);
    EXPECT_EQ(file.size_high(), 0u);
    EXPECT_EQ(file.last_error(), 0);
    // The name comes back as it was given, with %app_path% and the doubled slashes, although the
    // file was found through its expanded form.
    EXPECT_EQ(file.path(), u"%app_path%//downloads//_UKXX0085.xml");
    // File times count from 1601 and Unix times from 1970, 11644473600 seconds later. The half
    // second becomes 5000000 ticks of 100 ns.
    const int64_t file_time = (1142431625LL + 11644473600LL) * DateTime::TICKS_PER_SECOND + 5000000;
    EXPECT_EQ(file.last_write_time(), DateTime::from_file_time(file_time));
    // utimensat cannot set a creation time, so only its presence can be checked.
    EXPECT_TRUE(file.creation_time().is_available());

    FileInfo folder(u"%app_path%/downloads/");
    EXPECT_TRUE(folder.exists());
    EXPECT_EQ(folder.attributes() & 0x10u, 0x10u);
    EXPECT_TRUE(folder.is_folder());
    EXPECT_FALSE(file.is_folder());

    FileInfo missing(u"%app_path%/downloads/_NOTTHERE.xml");
    EXPECT_FALSE(missing.exists());
    // With all bits set, a bare test of 0x01 or 0x10 would call a missing entry read-only and a
    // folder. Both answers therefore have to take its absence into account.
    EXPECT_FALSE(missing.is_read_only());
    EXPECT_FALSE(missing.is_folder()) << "a missing entry's attributes have every bit set";
    EXPECT_EQ(missing.attributes(), 0xFFFFFFFFu);
    EXPECT_NE(missing.last_error(), 0);
    EXPECT_FALSE(missing.last_write_time().is_available());
}

TEST(FileInfo, ReadOnlyWhenTheUserMayNotWrite)
{
    TestFolders folders;
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write every file";
    TestFolders::write_file(folders.app() + "/codes.dat", "x");
    chmod((folders.app() + "/codes.dat").c_str(), 0444);
    FileInfo file(u"%app_path%/codes.dat");
    EXPECT_TRUE(file.is_read_only());
    // Read-only takes the place of the ordinary file's 0x80 and is not added to it: 0x01, not
    // 0x81.
    EXPECT_EQ(file.attributes(), 0x01u);
}

// Only regular files are read, and opening never waits: a pipe placed under the name of a file
// the programs read held the start in open(2), and a link to a device read until memory ran
// out. Outside the temp folder too, where links are otherwise followed.
TEST(File, ReadingTakesRegularFilesOnlyAndNeverWaits)
{
    TestFolders folders;
    const std::string pipe = folders.app() + "/settings.xml";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folders.app() + "/codes.dat");
    // /dev/null would open and read as empty, so the byte count alone could not tell it from a
    // refusal; is_open does.
    fs::create_symlink("/dev/null", folders.app() + "/english.lng");
    TestFolders::write_file(folders.root() + "/real.xml", "<Main/>");
    fs::create_symlink(folders.root() + "/real.xml", folders.app() + "/linked.xml");
    struct Case {
        const char16_t* path;
        bool opens;
    };
    for (const Case& c : { Case { u"%app_path%/settings.xml", false }, Case { u"%app_path%/codes.dat", false },
             Case { u"%app_path%/english.lng", false }, Case { u"%app_path%/linked.xml", true } }) {
        auto opening = std::async(std::launch::async, [&] {
            File file(c.path, File::Read);
            // The limit keeps a wrongly opened /dev/zero from filling memory: it would yield
            // 1048576 bytes and fail the count below. A File that did not open yields an empty
            // string.
            return std::make_pair(file.is_open(), file.read_to_end(1 << 20).size());
        });
        if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            int other_end = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
            opening.wait();
            close(other_end);
            ADD_FAILURE() << to_utf8(c.path) << " waited";
            continue;
        }
        auto [opened, bytes] = opening.get();
        EXPECT_EQ(opened, c.opens) << to_utf8(c.path);
        // "<Main/>" is 7 bytes long.
        EXPECT_EQ(bytes, c.opens ? 7u : 0u) << to_utf8(c.path);
    }
}

// A copy of a file kept beside it: the file itself stays in place, an older copy is never
// written over, and a copy that already holds the same bytes is the copy.
TEST(File, KeepCopyAsideNeverMovesTheFileNorOverwritesAnOlderCopy)
{
    TestFolders folders;
    const std::string original = folders.app() + "/settings.xml";
    TestFolders::write_file(original, "first damage");
    // The result is the native path of the copy, with %app_path% expanded.
    EXPECT_EQ(to_utf8(keep_copy_aside(u"%app_path%/settings.xml", u"%app_path%/settings.xml.damaged")),
        folders.app() + "/settings.xml.damaged");
    EXPECT_EQ(TestFolders::read_file(original), "first damage");
    EXPECT_EQ(TestFolders::read_file(original + ".damaged"), "first damage");
    // The same file again is kept already: no second copy.
    EXPECT_EQ(to_utf8(keep_copy_aside(u"%app_path%/settings.xml", u"%app_path%/settings.xml.damaged")),
        folders.app() + "/settings.xml.damaged");
    EXPECT_FALSE(fs::exists(original + ".damaged-2"));

    // Another damaged file later: the first copy stays as it was.
    TestFolders::write_file(folders.app() + "/new", "second damage");
    // Renaming puts a different file under the original's name, so the call below meets new
    // contents at the same path.
    fs::rename(folders.app() + "/new", original);
    EXPECT_EQ(to_utf8(keep_copy_aside(u"%app_path%/settings.xml", u"%app_path%/settings.xml.damaged")),
        folders.app() + "/settings.xml.damaged-2");
    EXPECT_EQ(TestFolders::read_file(original + ".damaged"), "first damage");
    EXPECT_EQ(TestFolders::read_file(original + ".damaged-2"), "second damage");
    // A copy made by hand with the same bytes counts as kept.
    TestFolders::write_file(folders.app() + "/new", "first damage");
    fs::rename(folders.app() + "/new", original);
    // Both copies exist by now, and the original again equals the first. The answer is the copy
    // with the same bytes, not the newest one, and no third copy is needed.
    EXPECT_EQ(to_utf8(keep_copy_aside(u"%app_path%/settings.xml", u"%app_path%/settings.xml.damaged")),
        folders.app() + "/settings.xml.damaged");
    // An empty path is the sign that nothing could be copied.
    EXPECT_TRUE(keep_copy_aside(u"%app_path%/missing.xml", u"%app_path%/missing.xml.damaged").empty());
}

TEST(File, TheUsersOwnFilesAreWrittenForTheUserOnly)
{
    TestFolders folders;
    const std::string native = folders.app() + "/settings.xml";
    // With no mask in force, 0600 has to be asked for by the write itself. The mask belongs to the
    // whole process, so the old one is put back at the end.
    mode_t old_mask = umask(0);
    EXPECT_TRUE(write_file_atomically(u"%app_path%/settings.xml", "new", FileAccess::OwnerOnly));
    struct stat made {};
    stat(native.c_str(), &made);
    EXPECT_EQ(made.st_mode & 0777, 0600u);
    // In WriteFileAtomically the old file's 0640 passes to the new one. With OwnerOnly the wider
    // 0644 must not.
    chmod(native.c_str(), 0644);
    EXPECT_TRUE(write_file_atomically(u"%app_path%/settings.xml", "again", FileAccess::OwnerOnly));
    stat(native.c_str(), &made);
    EXPECT_EQ(made.st_mode & 0777, 0600u) << "an old file open to others does not open the new one";
    umask(old_mask);
}
