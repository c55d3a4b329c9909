// Both ends of the request queue: the 9-byte messages as the reader sees them (whole, short,
// with a stray ninth byte, longer), codes checked on both sides, and the ends' log lines.

#include "platform/MessageQueue.h"
#include "runtime/Log.h"
#include "runtime/Registry.h"
#include "runtime/RequestQueue.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mqueue.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leads both ends of the queue to a name of the test's own: RequestQueue is given no name here, so
// the environment variable set in SetUp() has to be in place before an end is created.
class RequestQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep runs side by side apart: process 4711 running
        // OnlyCityCodesAreWritten uses /weather-test-rq-4711-OnlyCityCodesAreWritten.
        m_queue_name = "/weather-test-rq-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        setenv("ORLEK_QUEUE_NAME", m_queue_name.c_str(), 1);
        // A POSIX queue outlives its process until it is unlinked, so one left by an aborted run
        // under the same name would bring its old messages into this test.
        mq_unlink(m_queue_name.c_str());
        reg_set_dword(MAKER_KEY, u"Log", 1);
        get_log();
    }
    void TearDown() override
    {
        mq_unlink(m_queue_name.c_str());
        unsetenv("ORLEK_QUEUE_NAME");
    }

    std::string log_text()
    {
        // Flushed first, because lines still held in memory would be missing from the file that is
        // read next.
        get_log().flush();
        return TestFolders::read_utf16_file(m_folders.temp() + "/Weather.txt");
    }

    // Writes raw bytes the way any program could, through a write end of its own.
    void write_raw(const std::string& bytes)
    {
        // Going through MessageQueue directly passes by the code check in write_message(), which
        // would refuse several of the test messages. The message stays in the queue after this
        // writer is destroyed.
        platform::MessageQueue writer("ORLEK/Weather", platform::MessageQueueOptions { 10, 274, false });
        ASSERT_TRUE(writer.is_open());
        ASSERT_TRUE(writer.write(bytes.data(), bytes.size(), 1000));
    }

    TestFolders m_folders;
    std::string m_queue_name;
};

}

TEST_F(RequestQueueTest, TheReaderTakesTheFirstEightBytesOfEachMessage)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string code; // empty: refused
    };
    const Case cases[] = {
        { "nine bytes", std::string("LOND0001\0", 9), u"LOND0001" },
        { "a ninth byte that is not 0", "LOND0002X", u"LOND0002" },
        { "eight bytes without the terminator", "LOND0003", u"LOND0003" },
        { "longer than nine bytes", std::string("LOND0004\0garbage after it", 25), u"LOND0004" },
        { "five bytes: the missing characters are 0, so no code", "LOND0", u"" },
        { "a path instead of a code", std::string("../x/../\0", 9), u"" },
        { "letters outside ASCII", std::string("LOND\xC3\x84" "01\0", 9), u"" },
        // The feed server knows upper-case codes only; the fetcher takes what it would answer.
        { "a code in lower case", std::string("gben1363\0", 9), u"" },
    };
    for (const Case& c : cases) {
        write_raw(c.bytes);
        RequestQueue queue;
        ASSERT_TRUE(queue.create_read_queue());
        EXPECT_EQ(queue.read_message(), c.code) << c.what;
        EXPECT_EQ(queue.waiting_messages(), 0) << c.what;
    }
    std::string log = log_text();
    EXPECT_NE(log.find("dwReaded = 25\n"), std::string::npos);
    EXPECT_NE(log.find("dwReaded = 5\n"), std::string::npos);
    EXPECT_NE(log.find("read_message refused: the message holds no city code\n"), std::string::npos);
}

TEST_F(RequestQueueTest, AMessageIsLoggedByteByByte)
{
    // The writer is created and used before the reader exists, because the log is compared below
    // as one unbroken run of lines in this order.
    RequestQueue writer;
    ASSERT_TRUE(writer.create_write_queue());
    ASSERT_TRUE(writer.write_message(u"AB12CD34"));
    RequestQueue reader;
    ASSERT_TRUE(reader.create_read_queue());
    EXPECT_EQ(reader.read_message(), u"AB12CD34");
    std::string log = log_text();
    // The digit before the 0 in the brackets is the byte's index, so buffer[10] is byte 1 and
    // buffer[80] is byte 8, the terminator. Values are decimal character codes: A is 65, 1 is 49.
    EXPECT_NE(log.find("create write_queue begin\ncreate write_queue end true\n"
                       "write_message begin AB12CD34\nwrite_message end true\n"
                       "create read_queue begin\ncreate read_queue end true\n"
                       "Try to read message\ndwReaded = 9\n"
                       "buffer[00] = 65\nbuffer[10] = 66\nbuffer[20] = 49\nbuffer[30] = 50\n"
                       "buffer[40] = 67\nbuffer[50] = 68\nbuffer[60] = 51\nbuffer[70] = 52\nbuffer[80] = 0\n"),
        std::string::npos)
        << log;
}

TEST_F(RequestQueueTest, TwoCodesWrittenBackToBackAreReadOnTwoTurns)
{
    {
        // The writer's scope ends before the reader is created, so the two messages have to wait
        // in the queue itself.
        RequestQueue writer;
        ASSERT_TRUE(writer.create_write_queue());
        ASSERT_TRUE(writer.write_message(u"FIRST001"));
        ASSERT_TRUE(writer.write_message(u"SECOND02"));
    }
    RequestQueue reader;
    ASSERT_TRUE(reader.create_read_queue());
    EXPECT_EQ(reader.waiting_messages(), 2);
    EXPECT_EQ(reader.read_message(), u"FIRST001");
    EXPECT_EQ(reader.read_message(), u"SECOND02");
    // With the queue empty, the third read must give up by itself. Only a lower bound is checked,
    // with 1 ms of slack, so a slow machine cannot fail the test.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.read_message(), u"");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9)) << "the read waits its 10 ms";
}

TEST_F(RequestQueueTest, OnlyCityCodesAreWritten)
{
    RequestQueue writer;
    ASSERT_TRUE(writer.create_write_queue());
    for (const char16_t* code : { u"", u"ABC", u"ABCD-123", u"ABCD12345", u"../../et", u"ABCD 123", u"ABCD\u00C4123" }) {
        EXPECT_FALSE(writer.write_message(code)) << to_utf8(code);
    }
    EXPECT_EQ(writer.waiting_messages(), 0);
    EXPECT_NE(log_text().find("write_message refused: not a city code\n"), std::string::npos);
}

TEST_F(RequestQueueTest, EndsThatCannotBeMadeFailWithTheirLogLines)
{
    // Neither create function is called on this object. The code is a valid one, so the write
    // fails for want of a queue and not at the code check; -1 tells "no queue" from an empty one.
    RequestQueue no_end;
    EXPECT_FALSE(no_end.write_message(u"ABCD1234"));
    EXPECT_EQ(no_end.read_message(), u"");
    EXPECT_EQ(no_end.waiting_messages(), -1);

    // A queue of that name that others may write into is not ours: both ends refuse it.
    mq_attr attributes {};
    attributes.mq_maxmsg = 5;
    attributes.mq_msgsize = 9;
    // The mask is cleared so that mode 0666 takes effect in full; under a mask of 022 the queue
    // would be made 0644 and others could not write to it. The mask belongs to the whole process,
    // so it is put back at once.
    mode_t old_mask = umask(0);
    mqd_t foreign = mq_open(m_queue_name.c_str(), O_CREAT | O_RDWR, 0666, &attributes);
    umask(old_mask);
    ASSERT_NE(foreign, static_cast<mqd_t>(-1));
    RequestQueue reader;
    EXPECT_FALSE(reader.create_read_queue());
    RequestQueue writer;
    EXPECT_FALSE(writer.create_write_queue());
    mq_close(foreign);

    std::string log = log_text();
    EXPECT_NE(log.find("write_message end false WriteMsgQueue 9\n"), std::string::npos);
    EXPECT_NE(log.find("create read_queue begin\ncreate read_queue end false CreateMsgQueue\n"), std::string::npos);
    EXPECT_NE(log.find("create write_queue begin\ncreate write_queue end false CreateMsgQueue\n"), std::string::npos);
}

// Weather writes from the thread that draws its screens: a full queue (no fetcher reads it, as
// when Nimbor is missing or cannot run) refuses the code at once instead of after a second per
// stale city.
TEST_F(RequestQueueTest, AFullQueueRefusesACodeAtOnce)
{
    RequestQueue writer;
    ASSERT_TRUE(writer.create_write_queue());
    long room = 0;
    while (room < 64 && writer.write_message(u"FULL0000"))
        ++room;
    ASSERT_GT(room, 0);
    EXPECT_EQ(writer.waiting_messages(), room);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(writer.write_message(u"LATE0001"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_NE(log_text().find("write_message begin LATE0001\nwrite_message end false WriteMsgQueue " + std::to_string(ETIMEDOUT) + "\n"),
        std::string::npos) << log_text();
}

// A queue of another user's (one made first under our name, to stop or feed our fetcher) is
// refused by both ends, which say why.
TEST_F(RequestQueueTest, AnotherUsersQueueIsRefusedWithItsReason)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a queue to another user here";
    mq_attr attributes {};
    attributes.mq_maxmsg = 5;
    attributes.mq_msgsize = 9;
    mqd_t foreign = mq_open(m_queue_name.c_str(), O_CREAT | O_RDWR, 0600, &attributes);
    ASSERT_NE(foreign, static_cast<mqd_t>(-1));
    ASSERT_EQ(fchown(foreign, 65534, 65534), 0);
    RequestQueue reader;
    EXPECT_FALSE(reader.create_read_queue());
    EXPECT_EQ(reader.open_failure(), u"another user's queue, or one that others may use");
    RequestQueue writer;
    EXPECT_FALSE(writer.create_write_queue());
    EXPECT_FALSE(writer.write_message(u"ABCD1234"));
    mq_close(foreign);
}
