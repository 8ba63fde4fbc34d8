// Texts in code pages, converted through iconv.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "capture.h"
#include "charset_tables.h"
#include "converters.h"

namespace textdecode {
namespace {

// Every name of the character-set table, each with bytes that the sets it is
// most easily taken for decode otherwise (noted after each row) or reject.
TEST(CodePage, NamedCharacterSets)
{
    const struct {
        const char *charset_name;
        std::string input;
        std::u16string units;
        int32_t charset;
    } cases[] = {
        // Japanese; 0x5C is a backslash in code page 932 and a yen sign in
        // Shift_JIS X 0213, 87 40 is in both but not in plain Shift_JIS
        {"shift_jis", Bytes({0x5C, 0x87, 0x40, 0x82, 0xA0}), u"\\\u2460\u3042", 128},
        {"Shift_JIS", Bytes({'A', 0x88, 0x9F, 0xB1}), u"A\u4E9C\uFF71", 128},
        {"sjis", Bytes({0x5C, 0x87, 0x40, 0x82, 0xA0}), u"\\\u2460\u3042", 128},
        {"ms_kanji", Bytes({0x5C, 0x87, 0x40, 0x82, 0xA0}), u"\\\u2460\u3042", 128},
        {"shift_jisx0213", Bytes({0x5C, 0x87, 0x40, 0x82, 0xA0}), u"\u00A5\u2460\u3042", 128},
        {"euc-jp", Bytes({0xB0, 0xA1, 0x8E, 0xB1}), u"\u4E9C\uFF71", 128},  // EUC-CN/KR: B0 A1
        {"iso-2022-jp", Bytes({0x1B, '$', 'B', 0x24, 0x22, 0x1B, '(', 'B'}), u"\u3042", 128},
        // Korean
        {"euc-kr", Bytes({0xB0, 0xA1}), u"\uAC00", 129},  // EUC-CN U+554A, EUC-JP U+4E9C
        {"uhc", Bytes({0x81, 0x41, 0xB0, 0xA1}), u"\uAC02\uAC00", 129},  // not in EUC-KR
        {"iso-2022-kr", Bytes({0x1B, '$', ')', 'C', 0x0E, 0x30, 0x21, 0x0F}), u"\uAC00", 129},
        {"johab", Bytes({0x88, 0x61, 'A'}), u"\uAC00A", 130},  // UHC: another syllable
        // Chinese
        {"euc-cn", Bytes({0xB0, 0xA1, 0xC4, 0xE3}), u"\u554A\u4F60", 134},
        {"gbk", Bytes({0x81, 0x40, 0xC4, 0xE3}), u"\u4E02\u4F60", 134},  // not in EUC-CN
        {"gb18030", Bytes({0x95, 0x32, 0x82, 0x36, 0x81, 0x30, 0x81, 0x30}), u"\U00020000\u0080",
         134},  // four-byte sequences: not in GBK
        {"gb2312", "~{Dc:C~}", u"\u4F60\u597D", 134},  // HZ, not EUC-CN
        {"hz", "~{Dc:C~}", u"\u4F60\u597D", 134},
        {"big5", Bytes({0xA4, 0x40, 0xA4, 0x41}), u"\u4E00\u4E59", 136},
        // EUC-TW planes 1 and 2; EUC-JP: U+5E16, U+FF62, U+3000
        {"euc-tw", Bytes({0xC4, 0xA1, 0x8E, 0xA2, 0xA1, 0xA1}), u"\u4E00\u4E42", 136},
        // Western: ISO-8859-15 has the euro sign at A4 and oe at BD, code page
        // 1252 the euro sign at 80
        {"iso-8859-1", "caf" + Bytes({0xE9, 0xA4, 0xBD, 0x80}), u"caf\u00E9\u00A4\u00BD\u0080",
         0},
        {"ISO-8859-15", Bytes({0xA4, 0xBD, 0x80}), u"\u20AC\u0153\u0080", 0},
        // Central and northern European; A1 A2 A3 are U+0104 U+0105 U+0141 in
        // ISO-8859-16, U+02C7 U+02D8 U+0141 in code page 1250, U+1E02 U+1E03
        // U+00A3 in ISO-8859-14 and U+0104 U+0112 U+0122 in ISO-8859-10
        {"iso-8859-2", Bytes({0xA1, 0xA2, 0xA3}), u"\u0104\u02D8\u0141", 238},
        {"iso-8859-3", Bytes({0xA1, 0xC5}), u"\u0126\u010A", 238},  // ISO-8859-2: U+0104 U+0139
        {"iso-8859-4", Bytes({0xA1, 0xA2, 0xA3}), u"\u0104\u0138\u0156", 186},
        // Cyrillic; code page 1251 has the capitals at C0, KOI8-R elsewhere again
        {"iso-8859-5", Bytes({0xB0, 0xEF, 0xF0}), u"\u0410\u044F\u2116", 204},
        // Arabic; ISO-8859-16: U+0179 U+00C7 U+00E0, code page 1256: U+00AC U+0627 U+00E0
        {"iso-8859-6", Bytes({0xAC, 0xC7, 0xE0}), u"\u060C\u0627\u0640", 178},
        {"iso-8859-7", Bytes({0xB6, 0xC1}), u"\u0386\u0391", 161},  // code page 1253: U+00B6 U+0391
        // Hebrew, visual and logical order; code page 1255: the sheqel sign at A4
        {"iso-8859-8", Bytes({0xA4, 0xE0}), u"\u00A4\u05D0", 177},
        {"iso-8859-8-i", Bytes({0xA4, 0xE0}), u"\u00A4\u05D0", 177},
        // Turkish; ISO-8859-1: U+00D0 U+00DD, code page 1254: the euro sign at 80
        {"iso-8859-9", Bytes({0xD0, 0xDD, 0x80}), u"\u011E\u0130\u0080", 162},
        // Thai; TIS-620 lacks A0, code page 874 has the euro sign at 80
        {"iso-8859-11", Bytes({0xA0, 0xA1, 0xDF, 0x80}), u"\u00A0\u0E01\u0E3F\u0080", 222},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.charset_name);
        Capture capture;
        EXPECT_EQ(capture.Decode(c.input.c_str(), c.charset_name, "en"), 1);
        ExpectDelivered(capture, c.units, c.charset);
    }
}

TEST(CodePage, NumberedWindowsCodePages)
{
    const struct {
        uint32_t code_page;
        std::string input;
        std::u16string units;
        int32_t charset;
    } cases[] = {
        {1252, "caf" + Bytes({0xE9, 0x80}), u"caf\u00E9\u20AC", 0},  // Western
        {1251, Bytes({0xC0, 0xFF, 0x88}), u"\u0410\u044F\u20AC", 204},  // Cyrillic
        {932, Bytes({0x82, 0xA0}), u"\u3042", 128},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code_page);
        Capture capture;
        EXPECT_EQ(MbToUnicode(c.input.c_str(), &capture, Capture::Out, Capture::Alloc,
                              Capture::Free, MakeCodePageWord(c.charset, c.code_page)),
                  1);
        ExpectDelivered(capture, c.units, c.charset);
        // one buffer of exactly the units needed and a zero unit
        EXPECT_EQ(capture.allocation_sizes,
                  std::vector<uint32_t>{static_cast<uint32_t>((c.units.size() + 1) * 2)});
    }
}

TEST(CodePage, WhatCannotBeConvertedIsAnError)
{
    const struct {
        const char *charset_name;
        std::string input;
    } cases[] = {
        {"shift_jis", Bytes({'a', 0x82})},     // cut off
        {"euc-jp", Bytes({0xA4, 'a'})},        // not valid in it
        {"iso-2022-jp", Bytes({0xA4, 0xA2})},  // eight-bit bytes in a seven-bit set
        {"big5", Bytes({0xA4})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.charset_name ? c.charset_name : "(null)");
        Capture capture;
        EXPECT_EQ(capture.Decode(c.input.c_str(), c.charset_name, "ja"), 0);
        ExpectError(capture);
        EXPECT_TRUE(capture.allocation_sizes.size() <= 2u);  // no buffer once counting failed
    }

    Capture unknown;
    EXPECT_EQ(MbToUnicode("abc", &unknown, Capture::Out, Capture::Alloc, Capture::Free,
                          MakeCodePageWord(0, 12345)),
              0);
    ExpectError(unknown);
}

// Sets LC_CTYPE for the life of the object and restores it after.
class ScopedCtype {
public:
    explicit ScopedCtype(const char *locale) : saved_(std::setlocale(LC_CTYPE, nullptr))
    {
        active_ = std::setlocale(LC_CTYPE, locale) != nullptr;
    }
    ~ScopedCtype() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

TEST(CodePage, SystemCodePageIsUtf8InTheCLocale)
{
    for (const char *locale : {"C", "POSIX"}) {
        SCOPED_TRACE(locale);
        ScopedCtype ctype(locale);
        ASSERT_TRUE(ctype.active());
        Capture capture;
        EXPECT_EQ(capture.Decode("caf\xC3\xA9 \xE2\x82\xAC", nullptr, "fr"), 1);
        ExpectDelivered(capture, u"caf\u00E9 \u20AC", 0);
    }
}

// Texts without a character-set name in a UTF-8 locale: UTF-8 when the whole
// text is, else the whole text as Windows-1252, with the five bytes it leaves
// unassigned as the C1 controls of the same value.
TEST(CodePage, SystemCodePageReadsWhatIsNotUtf8AsWindows1252)
{
    const struct {
        const char *label;
        std::string input;
        std::u16string units;
    } cases[] = {
        {"Latin-1 letter", "caf\xE9", u"caf\u00E9"},
        {"0x80-0x9F",
         Bytes({0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A,
                0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95,
                0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F}),
         u"\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160"
         u"\u2039\u0152\u008D\u017D\u008F\u0090\u2018\u2019\u201C\u201D\u2022"
         u"\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u009D\u017E\u0178"},
        {"0xA0-0xFF", Bytes({0xA0, 0xAD, 0xC0, 0xD7, 0xF7}), u"\u00A0\u00AD\u00C0\u00D7\u00F7"},
        {"lone 0xFF", Bytes({0xFF}), u"\u00FF"},
        // a UTF-8 part does not make the rest UTF-8
        {"half UTF-8", "caf\xC3\xA9 No\xEBl", u"caf\u00C3\u00A9 No\u00EBl"},
        {"UTF-8 cut off", "caf\xC3", u"caf\u00C3"},
        {"UTF-8 surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},
        {"7-bit", "Wave Title ~", u"Wave Title ~"},
        {"valid UTF-8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         u"caf\u00E9 \u20AC \U0001F600"},
    };
    for (const char *locale : {"C", "POSIX", "C.UTF-8"}) {
        ScopedCtype ctype(locale);
        ASSERT_TRUE(ctype.active()) << locale;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.label);
            Capture capture;
            EXPECT_EQ(capture.Decode(c.input.c_str(), nullptr, "fr"), 1);
            ExpectDelivered(capture, c.units, 0);
            // the counting pass and the converting pass agree
            EXPECT_EQ(capture.allocation_sizes,
                      std::vector<uint32_t>{static_cast<uint32_t>((c.units.size() + 1) * 2)});
        }
    }
}

TEST(CodePage, SystemCodePageFollowsTheProcessLocale)
{
    // A Latin-1 locale made for this test, so that it needs none installed.
    std::string dir_template = testing::TempDir() + "vyn_locale_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
    const std::filesystem::path dir = dir_template;
    const std::string command =
        "localedef -i en_US -f ISO-8859-1 '" + (dir / "vyn_latin1").string() + "' >/dev/null 2>&1";
    const bool made = std::system(command.c_str()) == 0;
    if (made) {
        setenv("LOCPATH", dir.c_str(), 1);
        {
            ScopedCtype ctype("vyn_latin1");
            EXPECT_TRUE(ctype.active());
            // Latin-1 stays Latin-1: its 0x80-0x9F are the C1 controls, and
            // UTF-8 bytes are letters of it
            const struct {
                std::string input;
                std::u16string units;
            } cases[] = {
                {"caf\xE9", u"caf\u00E9"},
                {Bytes({0x80, 0x93, 0x9F}), u"\u0080\u0093\u009F"},
                {"caf\xC3\xA9", u"caf\u00C3\u00A9"},
            };
            for (const auto &c : cases) {
                SCOPED_TRACE(c.input);
                Capture capture;
                EXPECT_EQ(capture.Decode(c.input.c_str(), nullptr, "de"), 1);
                ExpectDelivered(capture, c.units, 0);
            }
        }
        unsetenv("LOCPATH");
    }
    std::filesystem::remove_all(dir);
    if (!made)
        GTEST_SKIP() << "localedef cannot make a Latin-1 locale here";
}

}  // namespace
}  // namespace textdecode
