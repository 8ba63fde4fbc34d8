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

TEST(CodePage, NamedCharacterSets)
{
    const struct {
        const char *charset_name;
        std::string input;
        std::u16string units;
        int32_t charset;
    } cases[] = {
        {"shift_jis", Bytes({0x82, 0xA0}), u"\u3042", 128},
        {"Shift_JIS", Bytes({'A', 0x88, 0x9F, 0xB1}), u"A\u4E9C\uFF71", 128},
        {"sjis", Bytes({0x82, 0xA0}), u"\u3042", 128},
        {"shift_jisx0213", Bytes({0x82, 0xA0}), u"\u3042", 128},
        {"euc-jp", Bytes({0xA4, 0xA2}), u"\u3042", 128},
        {"iso-2022-jp", Bytes({0x1B, '$', 'B', 0x24, 0x22, 0x1B, '(', 'B'}), u"\u3042", 128},
        {"euc-kr", Bytes({0xB0, 0xA1}), u"\uAC00", 129},
        {"uhc", Bytes({0x81, 0x41}), u"\uAC02", 129},
        {"big5", Bytes({0xA4, 0x40}), u"\u4E00", 136},
        {"gbk", Bytes({0xC4, 0xE3}), u"\u4F60", 134},
        {"euc-cn", Bytes({0xC4, 0xE3}), u"\u4F60", 134},
        {"gb18030", Bytes({0x95, 0x32, 0x82, 0x36}), u"\U00020000", 134},
        // Western
        {"iso-8859-1", "caf" + Bytes({0xE9}), u"caf\u00E9", 0},
        {"ISO-8859-15", Bytes({0xA4}), u"\u20AC", 0},
        // Cyrillic, Greek, Hebrew
        {"iso-8859-5", Bytes({0xB0, 0xD0, 0xEF}), u"\u0410\u0430\u044F", 204},
        {"iso-8859-7", Bytes({0xC1}), u"\u0391", 161},
        {"iso-8859-8-i", Bytes({0xE0}), u"\u05D0", 177},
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
        {nullptr, Bytes({'a', 0xFF})},         // system code page: UTF-8 here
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
            Capture capture;
            EXPECT_EQ(capture.Decode("caf\xE9", nullptr, "de"), 1);
            ExpectDelivered(capture, u"caf\u00E9", 0);
        }
        unsetenv("LOCPATH");
    }
    std::filesystem::remove_all(dir);
    if (!made)
        GTEST_SKIP() << "localedef cannot make a Latin-1 locale here";
}

}  // namespace
}  // namespace textdecode
