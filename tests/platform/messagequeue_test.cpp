// The POSIX stand-in for the point-to-point queue: names, whole messages and their lengths,
// time-outs, limits and refusing a queue that is not ours alone.

#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mqueue.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using platform::MessageQueue;
using platform::MessageQueueOptions;

namespace {

// Each test uses a queue of its own, so tests may run side by side, and removes it after.
class MessageQueueTest : public ::testing::Test {
protected:
    // The variable replaces the name that every MessageQueue in these tests would otherwise get,
    // so it must be set before the first one is made. Unlinking clears a queue left by an earlier
    // run that had the same process number.
    void SetUp() override
    {
        m_name = "/weather-test-mq-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Keeps a long test name within the system's limit for queue names.
        m_name = m_name.substr(0, 200);
        setenv("ORLEK_QUEUE_NAME", m_name.c_str(), 1);
        mq_unlink(m_name.c_str());
    }
    void TearDown() override
    {
        mq_unlink(m_name.c_str());
        unsetenv("ORLEK_QUEUE_NAME");
    }

    std::string m_name;
};

// The numbers are the most messages and the bytes per message; 9 is an eight-character code with
// its closing zero. They take effect only for the side that creates the queue, and whoever opens
// it later gets the existing limits.
constexpr MessageQueueOptions READER { 20, 9, true };
constexpr MessageQueueOptions WRITER { 10, 274, false };

}

TEST(MessageQueueName, IsPerUserUnlessOverridden)
{
    unsetenv("ORLEK_QUEUE_NAME");
    // Slashes become dots behind one leading slash, and the effective user number is added: user
    // 1000 gets "/ORLEK.Weather.1000". An override is cleaned in the same way but gets no user
    // number.
    EXPECT_EQ(MessageQueue::system_name("ORLEK/Weather"), "/ORLEK.Weather." + std::to_string(geteuid()));
    setenv("ORLEK_QUEUE_NAME", "mine/too", 1);
    EXPECT_EQ(MessageQueue::system_name("ORLEK/Weather"), "/mine.too");
    unsetenv("ORLEK_QUEUE_NAME");
}

TEST_F(MessageQueueTest, MessagesSurviveWithoutAReaderAndArriveWhole)
{
    {
        // The writer is closed at the end of this block, so the messages have to wait in the
        // kernel's queue with no one holding it open.
        MessageQueue writer("ORLEK/Weather", WRITER);
        ASSERT_TRUE(writer.is_open());
        ASSERT_TRUE(writer.write("ABCD1234", 9, 1000));
        ASSERT_TRUE(writer.write("xy", 2, 1000));
    }
    MessageQueue reader("ORLEK/Weather", READER);
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(reader.message_count(), 2);
    // The writer made the queue, so its message size holds.
    EXPECT_EQ(reader.max_message_size(), 274);

    // The buffer is smaller than the queue's 274-byte message size, and mq_receive refuses such a
    // buffer. The read therefore cannot pass it straight through.
    char buffer[9] = {};
    size_t received = 0;
    ASSERT_TRUE(reader.read(buffer, sizeof buffer, 10, received));
    EXPECT_EQ(received, 9u);
    EXPECT_STREQ(buffer, "ABCD1234");
    // The second message carries no closing zero. Without clearing, the buffer would read
    // "xyCD1234".
    std::memset(buffer, 0, sizeof buffer);
    ASSERT_TRUE(reader.read(buffer, sizeof buffer, 10, received));
    EXPECT_EQ(received, 2u);
    EXPECT_STREQ(buffer, "xy");
    EXPECT_EQ(reader.message_count(), 0);
}

TEST_F(MessageQueueTest, ALongerMessageKeepsItsFirstBytesAndItsRealLength)
{
    MessageQueue writer("ORLEK/Weather", WRITER);
    std::string long_message(100, 'q');
    long_message.replace(0, 8, "LONDON01");
    ASSERT_TRUE(writer.write(long_message.data(), long_message.size(), 1000));
    MessageQueue reader("ORLEK/Weather", READER);
    char buffer[9] = {};
    size_t received = 0;
    // Only 8 of the 9 bytes are offered, so the last one stays zero and ends the string.
    ASSERT_TRUE(reader.read(buffer, 8, 10, received));
    // The length reported is that of the message, 100, and not of what was copied. A caller must
    // not use it as a count of bytes in its buffer.
    EXPECT_EQ(received, 100u);
    EXPECT_STREQ(buffer, "LONDON01");
}

TEST_F(MessageQueueTest, ReadsTimeOutAndAFullQueueRefusesAWriteAfterItsTimeOut)
{
    MessageQueue reader("ORLEK/Weather", READER);
    ASSERT_TRUE(reader.is_open());
    // The reader made it: 9-byte messages, as many as the system allows up to 20.
    EXPECT_EQ(reader.max_message_size(), 9);
    // A range, because the system may allow fewer messages than the 20 asked for.
    EXPECT_GE(reader.max_messages(), 1);
    EXPECT_LE(reader.max_messages(), 20);

    char buffer[9];
    size_t received = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(reader.read(buffer, sizeof buffer, 30, received));
    EXPECT_EQ(reader.last_error(), ETIMEDOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));

    MessageQueue writer("ORLEK/Weather", WRITER);
    // Filled to the real capacity rather than to 20, since with a lower system limit a write in
    // this loop would already time out.
    for (long i = 0; i < reader.max_messages(); ++i)
        ASSERT_TRUE(writer.write("FULL0000", 9, 1000));
    EXPECT_FALSE(writer.write("FULL0000", 9, 20));
    EXPECT_EQ(writer.last_error(), ETIMEDOUT);
    // Longer than the queue's message size: refused at once.
    EXPECT_FALSE(MessageQueue("ORLEK/Weather", WRITER).write("0123456789", 10, 20));
}

TEST_F(MessageQueueTest, AQueueThatOthersMayUseIsRefused)
{
    mq_attr attributes {};
    attributes.mq_maxmsg = 5;
    attributes.mq_msgsize = 9;
    // The mask is cleared for the creation only; a usual mask of 022 would turn 0666 into 0644.
    mode_t old_mask = umask(0);
    mqd_t foreign = mq_open(m_name.c_str(), O_CREAT | O_RDWR, 0666, &attributes);
    umask(old_mask);
    ASSERT_NE(foreign, static_cast<mqd_t>(-1));
    MessageQueue reader("ORLEK/Weather", READER);
    EXPECT_FALSE(reader.is_open());
    // The permission bits would let this process in, so the refusal comes from the class's own
    // check of the queue's mode.
    EXPECT_EQ(reader.last_error(), EACCES);
    char buffer[9];
    size_t received = 0;
    EXPECT_FALSE(reader.read(buffer, sizeof buffer, 0, received));
    mq_close(foreign);
}

TEST_F(MessageQueueTest, RemoveTakesTheQueueAndItsMessages)
{
    {
        MessageQueue writer("ORLEK/Weather", WRITER);
        ASSERT_TRUE(writer.write("GONE0000", 9, 1000));
    }
    EXPECT_TRUE(MessageQueue::remove("ORLEK/Weather"));
    EXPECT_FALSE(MessageQueue::remove("ORLEK/Weather"));
    MessageQueue reader("ORLEK/Weather", READER);
    // The reader has created a new queue under the same name, and the old message is not in it.
    EXPECT_EQ(reader.message_count(), 0);
}
