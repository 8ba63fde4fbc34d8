// Texts labelled "gb2312" or "hz": GB2312 in HZ's 7-bit escapes.
#include <gtest/gtest.h>

#include <string>

#include "capture.h"

namespace {

TEST(HzText, EscapesAndGb2312Runs)
{
    const struct {
        std::string input;
        std::u16string units;
    } cases[] = {
        {"Track 01 (live)", u"Track 01 (live)"},
        {"~{Dc:C~}", u"\u4F60\u597D"},
        {"Hi ~{Dc:C~}~~ok~\nend", u"Hi \u4F60\u597D~okend"},
        {"a\tb\nc", u"a\tb\nc"},
        {"~{Dc~}x~{:C~}", u"\u4F60x\u597D"},
        {"~{0~~}", u"\u5265"},  // '~' as the second byte of a pair
        {"~{Dc", u"\u4F60"},    // the text may end inside a run
    };
    for (const char *charset_name : {"gb2312", "HZ"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(charset_name) + ": " + c.input);
            Capture capture;
            EXPECT_EQ(capture.Decode(c.input.c_str(), charset_name, "en"), 1);
            ExpectDelivered(capture, c.units, 134);
        }
    }
}

TEST(HzText, IllFormedTextIsAnError)
{
    const std::string cases[] = {
        "~x",              // unknown escape
        "ab~",             // a lone '~' at the end
        "~}ab",            // leaving a run that was never entered
        "~{D",             // half a pair at the end
        "~{Dc:~}",         // half a pair before the end of the run
        "~{D\nc~}",        // a byte outside 0x21-0x7E in a run
        "~{Dc~~",          // "~~" only stands for '~' outside a run
        "~{Dc~{:C~}",      // entering a run twice
        "~{x!~}",          // a pair with no GB2312 character
        // eight-bit bytes, even where they would be GB2312 in EUC-CN
        Bytes({0xC4, 0xE3}),
        "~{" + Bytes({0xC4, 0xE3}) + "~}",
        "~{D" + Bytes({0xE3}) + "~}",
    };
    for (const std::string &input : cases) {
        SCOPED_TRACE(input);
        Capture capture;
        EXPECT_EQ(capture.Decode(input.c_str(), "hz", "zh"), 0);
        ExpectError(capture);
    }
}

}  // namespace
