// Texts labelled "gb2312" or "hz": GB2312 in HZ's 7-bit escapes, or plain
// 8-bit GB text under the same labels.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "capture.h"
#include "hz_text.h"

namespace textdecode {
namespace {

struct DecodedCase {
    std::string input;
    std::u16string units;
};

// Both names choose the same code page: every case decodes alike under each.
void ExpectDecodedUnderBothNames(std::span<const DecodedCase> cases)
{
    for (const char *charset_name : {"gb2312", "HZ"}) {
        for (const DecodedCase &c : cases) {
            SCOPED_TRACE(std::string(charset_name) + ": " + c.input);
            Capture capture;
            EXPECT_EQ(capture.Decode(c.input.c_str(), charset_name, "en"), 1);
            ExpectDelivered(capture, c.units, 134);
        }
    }
}

TEST(HzText, EscapesAndGb2312Runs)
{
    const DecodedCase cases[] = {
        {"Track 01 (live)", u"Track 01 (live)"},
        {"~{Dc:C~}", u"\u4F60\u597D"},
        {"Hi ~{Dc:C~}~~ok~\nend", u"Hi \u4F60\u597D~okend"},
        {"a\tb\nc", u"a\tb\nc"},
        {"~{Dc~}x~{:C~}", u"\u4F60x\u597D"},
        {"~{0~~}", u"\u5265"},  // '~' as the second byte of a pair
        {"~{Dc", u"\u4F60"},    // the text may end inside a run
    };
    ExpectDecodedUnderBothNames(cases);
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
    };
    for (const std::string &input : cases) {
        SCOPED_TRACE(input);
        Capture capture;
        EXPECT_EQ(capture.Decode(input.c_str(), "hz", "zh"), 0);
        ExpectError(capture);
    }
}

// A text with any byte from 0x80 up cannot be HZ: it is GB (code page 936),
// where "~{" is no escape.
TEST(HzText, EightBitTextIsGb)
{
    const DecodedCase cases[] = {
        {Bytes({0xC4, 0xE3, 0xBA, 0xC3}), u"\u4F60\u597D"},
        {"Track 01 " + Bytes({0xC4, 0xE3, 0xBA, 0xC3}), u"Track 01 \u4F60\u597D"},
        {Bytes({0x81, 0x40}), u"\u4E02"},  // GBK beyond GB2312
        {"a" + Bytes({0x80}), u"a\u20AC"},  // 0x80 is the lowest such byte
        {"~{" + Bytes({0xC4, 0xE3}) + "~}", u"~{\u4F60~}"},
        {"~{Dc:C~}" + Bytes({0xC4, 0xE3}), u"~{Dc:C~}\u4F60"},
    };
    ExpectDecodedUnderBothNames(cases);

    // bytes that are not GB either
    for (const std::string &input : {Bytes({'a', 0xC4}), Bytes({0xFF, 'a'})}) {
        SCOPED_TRACE(input);
        Capture capture;
        EXPECT_EQ(capture.Decode(input.c_str(), "gb2312", "zh"), 0);
        ExpectError(capture);
    }
}

// The HZ rewrite itself refuses eight-bit bytes, in and out of a run.
TEST(HzText, RewriteRefusesEightBitBytes)
{
    for (const std::string &input :
         {Bytes({0xC4, 0xE3}), "~{" + Bytes({0xC4, 0xE3}) + "~}", "~{D" + Bytes({0xE3}) + "~}"}) {
        SCOPED_TRACE(input);
        std::string euc_cn(input.size(), '\0');
        EXPECT_EQ(HzToEucCn(input.data(), input.size(), euc_cn.data()), kIllFormedHz);
    }
}

}  // namespace
}  // namespace textdecode
