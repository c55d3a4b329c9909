/*
 * Checks the key tables in three directions: code to name and back, text to code, and virtual key
 * to code.
 */
#include "skin/KeyCode.h"

#include <gtest/gtest.h>

TEST(KeyCode, NamesAndCodesMatchBothWays)
{
    // The round trip also proves the names distinct: if two codes shared a name, parsing it could
    // return only one of them.
    for (int code = 0; code <= 64; ++code) {
        const char16_t* name = key_name(code);
        ASSERT_NE(name, nullptr) << code;
        EXPECT_EQ(parse_key_name(name), static_cast<KeyCode>(code)) << code;
    }
    // One step outside the range at either end, where there is no name.
    EXPECT_EQ(key_name(-1), nullptr);
    EXPECT_EQ(key_name(65), nullptr);
    EXPECT_EQ(String(key_name(KeyEsc)), u"Esc");
    EXPECT_EQ(String(key_name(20)), u"A");
    EXPECT_EQ(String(key_name(55)), u"9");
    EXPECT_EQ(String(key_name(64)), u"VOLUME_DOWN");
}

TEST(KeyCode, ParsingIsExactAndCaseSensitive)
{
    EXPECT_EQ(parse_key_name(u"Enter"), KeyEnter);
    EXPECT_EQ(parse_key_name(u"enter"), std::nullopt);
    EXPECT_EQ(parse_key_name(u"Enter "), std::nullopt);
    EXPECT_EQ(parse_key_name(u""), std::nullopt);
    EXPECT_EQ(parse_key_name(u"SOFT_LEFT"), KeySoftLeft);
    EXPECT_EQ(parse_key_name(u"#"), KeyPound);
}

TEST(KeyCode, VirtualKeysMapAsOnTheDevice)
{
    struct Case { int virtual_key; KeyCode code; };
    // Ranges are tested at their edges: '0' and '9' map while 47 and 58 beside them do not,
    // likewise 'A' and 'Z' with 64 and 91. Lower-case 'a' gives KeyNone. Both 8 and 27 give
    // KeyBackspace, so the mapping cannot be reversed.
    const Case cases[] = {
        { 8, KeyBackspace }, { 27, KeyBackspace }, { 9, KeyTab }, { 13, KeyEnter },
        { 16, KeyShift }, { 17, KeyCtrl }, { 18, KeyAlt }, { 32, KeySpace }, { 33, KeyPageUp },
        { 34, KeyPageDown }, { 35, KeyEnd }, { 36, KeyHome }, { 37, KeyLeft }, { 38, KeyUp },
        { 39, KeyRight }, { 40, KeyDown }, { 45, KeyInsert }, { 46, KeyDel }, { '0', Key0 },
        { '9', Key9 }, { 'A', KeyA }, { 'Z', KeyZ }, { 93, KeyContextMenu },
        { 112, KeySoftLeft }, { 113, KeySoftRight }, { 114, KeyCallMake }, { 115, KeyCallEnd },
        { 116, KeyNone }, { 117, KeyVolumeUp }, { 118, KeyVolumeDown }, { 119, KeyStar },
        { 120, KeyPound }, { 'a', KeyNone }, { 0, KeyNone }, { 47, KeyNone }, { 58, KeyNone },
        { 64, KeyNone }, { 91, KeyNone }, { 121, KeyNone }, { -1, KeyNone },
    };
    for (const auto& c : cases)
        EXPECT_EQ(map_virtual_key(c.virtual_key), c.code) << c.virtual_key;
}
