// The cache's files as feedgate reads them back: only a regular file of this user's, of a sane
// size, reached without a link and read without blocking, counts; and a folder that others may
// write into is refused before the gateway starts.

#include "gateway/AnswerCache.h"

#include "tests/gateway/LoopbackUpstream.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const Place BERLIN { "GMXX0007", 52.52437, 13.41053, "DE", "Berlin" };

class AnswerCacheFiles : public ::testing::Test {
protected:
    AnswerCacheFiles()
    {
        CachedAnswer answer;
        answer.body = recorded("berlin_celsius.json");
        UpstreamReading reading = read_upstream_answer(answer.body);
        answer.forecast = std::make_shared<const UpstreamForecast>(std::move(*reading.forecast));
        answer.fetched = std::chrono::system_clock::now();
        AnswerCache(m_folder).store(BERLIN, answer);
        m_good = TestFolders::read_file(m_file);
    }

    TestFolders m_folders { "feedgate" };
    std::string m_folder = m_folders.root() + "/cache";
    std::string m_file = m_folder + "/GMXX0007.json";
    std::string m_good;
};

TEST_F(AnswerCacheFiles, OnlyARegularFileOfThisUsersIsRead)
{
    ASSERT_FALSE(m_good.empty());
    EXPECT_TRUE(AnswerCache(m_folder).find(BERLIN)) << "the file as the cache wrote it";

    // A link to a good file elsewhere.
    std::string elsewhere = m_folders.root() + "/planted.json";
    TestFolders::write_file(elsewhere, m_good);
    fs::remove(m_file);
    fs::create_symlink(elsewhere, m_file);
    EXPECT_FALSE(AnswerCache(m_folder).find(BERLIN)) << "a link";

    // A FIFO: without a writer, a blocking open would wait for ever.
    fs::remove(m_file);
    ASSERT_EQ(mkfifo(m_file.c_str(), 0600), 0);
    EXPECT_FALSE(AnswerCache(m_folder).find(BERLIN)) << "a FIFO";

    // A good answer padded far beyond any real one.
    fs::remove(m_file);
    TestFolders::write_file(m_file, m_good + std::string(9 * 1024 * 1024, ' '));
    EXPECT_FALSE(AnswerCache(m_folder).find(BERLIN)) << "a huge file";

    // Another user's file (only root can make one).
    TestFolders::write_file(m_file, m_good);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(m_file.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(AnswerCache(m_folder).find(BERLIN)) << "another user's file";
    }
}

TEST_F(AnswerCacheFiles, AFolderOthersMayWriteIntoIsRefused)
{
    EXPECT_EQ(AnswerCache::check_folder(""), "") << "in memory";
    EXPECT_EQ(AnswerCache::check_folder(m_folder), "") << "made private by the cache itself";
    EXPECT_EQ(AnswerCache::check_folder(m_folders.root() + "/not-yet"), "") << "made at the first store";

    fs::permissions(m_folder, fs::perms::all, fs::perm_options::replace);
    EXPECT_NE(AnswerCache::check_folder(m_folder).find("writable by other users"), std::string::npos);
    fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::replace);

    std::string link = m_folders.root() + "/link";
    fs::create_symlink(m_folder, link);
    EXPECT_NE(AnswerCache::check_folder(link).find("is not a folder"), std::string::npos);
    EXPECT_NE(AnswerCache::check_folder(m_file).find("is not a folder"), std::string::npos);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(m_folder.c_str(), 65534, 65534), 0);
        EXPECT_NE(AnswerCache::check_folder(m_folder).find("belongs to another user"), std::string::npos);
    }
}

}

// The time stamp is checked before it becomes a clock time: the clock holds nanoseconds in 64
// bits, so seconds past the year 2262 (or a negative count) would overflow on the way.
TEST_F(AnswerCacheFiles, ATimeStampTheClockCannotHoldIsRefused)
{
    ASSERT_FALSE(m_good.empty());
    size_t at = m_good.find("\"fetched\":");
    ASSERT_NE(at, std::string::npos) << m_good;
    size_t begin = at + std::string("\"fetched\":").size();
    size_t end = m_good.find_first_of(",}", begin);
    struct Case {
        const char* fetched;
        bool taken;
    } cases[] = {
        { "1767225600", true },            // 2026
        { "9223372036", true },            // the last second the clock holds
        { "9223372037", false },
        { "17660252000", false },          // seen in a damaged file
        { "18446744073709551615", false }, // the largest unsigned number
        { "-1", false },
    };
    for (const Case& c : cases) {
        std::string text = m_good.substr(0, begin) + c.fetched + m_good.substr(end);
        std::optional<CachedAnswer> entry = AnswerCache::parse_file(text, BERLIN);
        EXPECT_EQ(entry.has_value(), c.taken) << c.fetched;
        if (entry) {
            EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(entry->fetched.time_since_epoch()).count(), std::stoll(c.fetched));
        }
    }
}
