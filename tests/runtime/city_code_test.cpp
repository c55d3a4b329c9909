// City codes as every edge takes them in: from UTF-16 text (queue, settings, forecast files,
// the registry) and from UTF-8 (the feed gateway's query).

#include "runtime/CityCode.h"

#include <gtest/gtest.h>

namespace {

// One form everywhere: the feed server knows upper-case codes only, so a lower-case one is
// refused here too rather than fetched in vain under a second file name.
TEST(CityCode, CityCodesAreEightUpperCaseAsciiLettersOrDigits)
{
    for (const char16_t* good : { u"USIL0001", u"ABCD1234", u"GMXX0007", u"ABCDEFGH", u"12345678" }) {
        std::optional<CityCode> code = CityCode::from_text(good);
        ASSERT_TRUE(code) << to_utf8(good);
        EXPECT_EQ(code->text(), good);
        EXPECT_EQ(code->utf8(), to_utf8(good));
        EXPECT_EQ(CityCode::from_utf8(to_utf8(good)), code);
    }
    for (const char16_t* bad : { u"", u"USIL000", u"USIL00012", u"US/L0001", u"..\\..\\ab", u"USIL 001", u"USIL\u00D6001",
             u"../../x1", u"SZ&p=x00", u"GMXX%307", u"GMXX-007", u"GMXX00\u00E9", u"abcd1234", u"gben1363",
             u"GBEN136a", u"abcdefgh" }) {
        EXPECT_FALSE(CityCode::from_text(bad)) << to_utf8(bad);
        EXPECT_FALSE(CityCode::from_utf8(to_utf8(bad))) << to_utf8(bad);
    }
    EXPECT_FALSE(CityCode::from_utf8("GMXX00\xC3\xA9")) << "eight bytes, seven characters";
    EXPECT_TRUE(CityCode().empty()) << "a record without a code";
}

}
