#include "render/TextWrap.h"

#include <gtest/gtest.h>

namespace {

// Extents of a text whose every character is `width` pixels wide.
std::vector<int> even_extents(size_t length, int width = 10)
{
    std::vector<int> extents(length);
    for (size_t i = 0; i < length; ++i)
        extents[i] = static_cast<int>(i + 1) * width;
    return extents;
}

}

TEST(WrapText, Cases)
{
    struct Case {
        const char16_t* text;
        int max_width;
        int indent;
        std::vector<TextLine> lines;
    };
    const Case cases[] = {
        // Breaks at the space, which is dropped.
        { u"abc def", 40, 0, { { 0, 3 }, { 4, 3 } } },
        // Words longer than a line are cut; the space stays inside the second line.
        { u"abc def", 25, 0, { { 0, 2 }, { 2, 2 }, { 4, 2 }, { 6, 1 } } },
        // Everything fits.
        { u"abc def", 70, 0, { { 0, 7 } } },
        // A first word that does not fit beside the indent leaves the first line empty.
        { u"ab", 20, 15, { { 0, 0 }, { 0, 2 } } },
        { u"ab cd", 40, 10, { { 0, 2 }, { 3, 2 } } },
        // A line feed always ends a line and is dropped.
        { u"ab\ncd", 100, 0, { { 0, 2 }, { 3, 2 } } },
        { u"ab\n\ncd", 100, 0, { { 0, 2 }, { 3, 0 }, { 4, 2 } } },
        { u"ab\n", 100, 0, { { 0, 2 }, { 3, 0 } } },
        // Tabs and zero-width spaces break too.
        { u"ab\tcd", 30, 0, { { 0, 2 }, { 3, 2 } } },
        { u"ab\u200Bcd", 30, 0, { { 0, 2 }, { 3, 2 } } },
        // Three words on two lines.
        { u"aa bb cc", 50, 0, { { 0, 5 }, { 6, 2 } } },
        { u"", 50, 0, { { 0, 0 } } },
    };
    for (const Case& c : cases) {
        StringView text(c.text);
        SCOPED_TRACE(testing::Message() << "width " << c.max_width << " indent " << c.indent << " length " << text.size());
        EXPECT_EQ(wrap_text(text, c.max_width, even_extents(text.size()), c.indent), c.lines);
    }
}

TEST(WrapText, ShortExtentsAreReadAsZeroInsteadOfPastTheirEnd)
{
    std::vector<TextLine> lines = wrap_text(u"abc def", 25, { 10, 20 }, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().start + lines.back().length, 7);
}
