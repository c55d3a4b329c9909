/*
 * Exercises a byte buffer whose copies and sub-views share one counted block until one of them
 * writes. Contents are compared through view(), while sharing is observed from outside, by
 * comparing data() pointers and reading share_count(). The tests cover detaching on write,
 * clipping, growth, self-append, reserved room and counting across threads.
 */
#include "fetcher/ByteBuffer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ByteBuffer, CopiesShareTheBlockUntilOneWrites)
{
    ByteBuffer original(std::string_view("forecast"));
    ByteBuffer copy = original;
    EXPECT_EQ(original.data(), copy.data());
    EXPECT_EQ(original.share_count(), 2);

    // Asking for writable bytes moves the copy to a block of its own, so both counts drop from 2
    // to 1.
    copy.mutable_data()[0] = 'F';
    EXPECT_EQ(copy.view(), "Forecast");
    EXPECT_EQ(original.view(), "forecast");
    EXPECT_NE(original.data(), copy.data());
    EXPECT_EQ(original.share_count(), 1);
    EXPECT_EQ(copy.share_count(), 1);
}

TEST(ByteBuffer, SubViewsShareTheBlockAndClipToTheView)
{
    ByteBuffer whole(std::string_view("0123456789"));
    ByteBuffer middle = whole.sub(2, 5);
    EXPECT_EQ(middle.view(), "23456");
    EXPECT_EQ(middle.data(), whole.data() + 2);
    // Offset 3 of five bytes leaves two, so the length 100 is clipped to 2; offset 5 is the end
    // and gives an empty view.
    EXPECT_EQ(middle.sub(3, 100).view(), "56");
    EXPECT_TRUE(middle.sub(5, 1).is_empty());

    // Appending to a shared sub-view copies only its bytes; the rest of the block is untouched.
    middle.append("ab", 2);
    EXPECT_EQ(middle.view(), "23456ab");
    EXPECT_EQ(whole.view(), "0123456789");
}

TEST(ByteBuffer, AppendGrowsAndMayReadFromItself)
{
    ByteBuffer buffer;
    EXPECT_TRUE(buffer.is_empty());
    EXPECT_EQ(buffer.share_count(), 0);
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        char c = static_cast<char>('a' + i % 26);
        buffer.append(&c, 1);
        expected.push_back(c);
    }
    EXPECT_EQ(buffer.view(), expected);

    // The source is the buffer's own block, which the append may have to replace.
    ByteBuffer self(std::string_view("abc"));
    self.append(self);
    EXPECT_EQ(self.view(), "abcabc");
    self.append(self.data() + 1, 2);
    EXPECT_EQ(self.view(), "abcabcbc");

    buffer.clear();
    EXPECT_TRUE(buffer.is_empty());
}

TEST(ByteBuffer, ReserveKeepsTheBytesAndGivesRoom)
{
    ByteBuffer buffer(std::string_view("xy"));
    ByteBuffer other = buffer;
    buffer.reserve(64);
    // Taken after reserve(), which may move the bytes; 2 + 60 = 62 fits into 64, so the append
    // must not move them again.
    const uint8_t* before = buffer.data();
    buffer.append(std::string(60, 'z').data(), 60);
    EXPECT_EQ(buffer.data(), before);
    EXPECT_EQ(buffer.size(), 62u);
    EXPECT_EQ(other.view(), "xy");
}

TEST(ByteBuffer, CountsStayRightWhenCopiesLiveOnManyThreads)
{
    ByteBuffer shared(std::string_view("chunk"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Capturing by value gives each thread its own buffer object, so only the block and its
        // count are shared.
        threads.emplace_back([shared] {
            for (int i = 0; i < 10000; ++i) {
                ByteBuffer copy = shared;
                ByteBuffer moved = std::move(copy);
                (void)moved;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(shared.share_count(), 1);
    EXPECT_EQ(shared.view(), "chunk");
}
