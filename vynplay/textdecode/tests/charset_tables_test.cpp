// Language codes to charset ids, and character-set names to code pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "capture.h"
#include "charset_tables.h"
#include "text_cursor.h"

namespace textdecode {
namespace {

TEST(LangToCharset, MapsCodesWithRegionsAndAnyCase)
{
    const struct {
        const char *code;
        int32_t charset;
    } cases[] = {
        // every row of the table, two- and three-letter forms
        {"en", 0}, {"ger", 0}, {"sqi", 0}, {"ja", 128}, {"jpn", 128}, {"ko", 129},
        {"kor", 129}, {"zh", 134}, {"chi", 134}, {"el", 161}, {"grc", 161}, {"tr", 162},
        {"tur", 162}, {"vi", 163}, {"vie", 163}, {"yi", 177}, {"heb", 177}, {"fa", 178},
        {"urd", 178}, {"kl", 186}, {"lit", 186}, {"sr", 204}, {"scc", 204}, {"th", 222},
        {"tha", 222}, {"hr", 238}, {"slv", 238},
        // regions and letter case
        {"EN", 0}, {"eN", 0}, {"en-US", 0}, {"eng-GB", 0}, {"en-", 0}, {"Ukr-UA", 204},
        {"ZH-tw", 134},
        // nothing matches
        {nullptr, 255}, {"", 255}, {"e", 255}, {"english", 255}, {"ja_JP", 255},
        {"en_", 255}, {"xx", 255}, {"xyz", 255}, {"-en", 255}, {"e-", 255},
        {"\xC5N", 255},  // bit 0x20 folds only ASCII letters onto the table
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code ? c.code : "(null)");
        EXPECT_EQ(LangToCharset(c.code), c.charset);
    }
}

// Every code of the language table under its id; every other code of two or
// three letters matches nothing.
TEST(LangToCharset, EveryCodeOfTheTableAndNoOther)
{
    const struct {
        int32_t charset;
        std::string_view codes;
    } rows[] = {
        {0, "ca da de en es eu fi fo fr ga gd is it nl no pt rm sq sv alb baq cat dan deu dut "
            "eng eus fao fin fra fre ger gla gle ice isl ita nld nor por roh spa sqi swe"},
        {128, "ja jpn"},
        {129, "ko kor"},
        {134, "zh chi zho"},
        {161, "el ell grc gre"},
        {162, "tr tur"},
        {163, "vi vie"},
        {177, "he yi heb yid"},
        {178, "ar fa ur ara fas per urd"},
        {186, "et kl lt lv est kal lav lit"},
        {204, "be bg mk ru sr uk bel bul mac mkd rus scc srp ukr"},
        {222, "th tha"},
        {238, "cs hr hu pl ro sk sl ces cze hrv hun pol ron rum scr slk slo slv"},
    };
    std::map<std::string, int32_t> table;
    for (const auto &row : rows) {
        for (size_t at = 0; at < row.codes.size();) {
            const size_t space = std::min(row.codes.find(' ', at), row.codes.size());
            table.emplace(row.codes.substr(at, space - at), row.charset);
            at = space + 1;
        }
    }

    for (const size_t length : {2u, 3u}) {
        std::string code(length, 'a');
        for (;;) {
            const auto found = table.find(code);
            EXPECT_EQ(LangToCharset(code.c_str()), found == table.end() ? 255 : found->second)
                << code;
            // the next code in alphabetical order; done after "zz" or "zzz"
            size_t letter = length;
            while (letter > 0 && code[letter - 1] == 'z')
                code[--letter] = 'a';
            if (letter == 0)
                break;
            ++code[letter - 1];
        }
    }
}

// The name as DecodeText prepares it: a lower-cased private copy.
CodePageWord LookUp(const char *name, uint32_t fallback)
{
    TextCursor *cursor = CursorCreateCopy(name, static_cast<uint32_t>(std::strlen(name)),
                                          nullptr, nullptr, nullptr);
    CursorLower(cursor);
    const CodePageWord word = CharsetToCodePage(cursor, fallback);
    CursorDestroy(cursor);
    return word;
}

TEST(CharsetToCodePage, EveryNameInTheTable)
{
    const struct {
        const char *name;
        int32_t charset;
        uint32_t code_page;
    } cases[] = {
        {"big5", 136, 950},          {"euc-cn", 134, 51936},       {"euc-jp", 128, 51932},
        {"euc-kr", 129, 51949},      {"euc-tw", 136, 51950},       {"gb18030", 134, 54936},
        {"gb2312", 134, 52936},      {"gbk", 134, 936},            {"hz", 134, 52936},
        {"iso-2022-jp", 128, 50220}, {"iso-2022-kr", 129, 50225},  {"iso-8859-1", 0, 28591},
        {"iso-8859-2", 238, 28592},  {"iso-8859-3", 238, 28593},   {"iso-8859-4", 186, 28594},
        {"iso-8859-5", 204, 28595},  {"iso-8859-6", 178, 28596},   {"iso-8859-7", 161, 28597},
        {"iso-8859-8", 177, 28598},  {"iso-8859-8-i", 177, 38598}, {"iso-8859-9", 162, 28599},
        {"iso-8859-11", 222, 28601}, {"iso-8859-15", 0, 28605},    {"johab", 130, 1361},
        {"ms_kanji", 128, 932},      {"shift_jis", 128, 932},      {"shift_jisx0213", 128, 1394},
        {"sjis", 128, 932},          {"uhc", 129, 949},
        // letter case does not matter
        {"Shift_JIS", 128, 932},     {"EUC-JP", 128, 51932},       {"BIG5", 136, 950},
        {"ISO-8859-8-I", 177, 38598}, {"Iso-8859-15", 0, 28605},   {"HZ", 134, 52936},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CodePageWord word = LookUp(c.name, 42);
        EXPECT_EQ(WordCharset(word), c.charset);
        EXPECT_EQ(WordCodePage(word), c.code_page);
    }
}

TEST(CharsetToCodePage, OtherNamesFallBackToTheSystemCodePage)
{
    const char *const names[] = {
        "", "latin1", "utf8", "koi8-r", "windows-1252",
        "iso-8859-10", "iso-8859-13", "iso-8859-14", "iso-8859-16",
        // near misses: spaces, a longer or shorter name, a prefix of a name
        " sjis", "sjis ", "shift jis", "big", "big5x", "sjisx", "ms_kanjix", "iso-8859-8-ix",
        "iso-8859-1 ", "iso-8859-", "h", "hzz", "gb", "shift_jisx021",
    };
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const CodePageWord word = LookUp(name, 163);
        EXPECT_EQ(WordCharset(word), 163);
        EXPECT_EQ(WordCodePage(word), 1u);
    }
}

}  // namespace
}  // namespace textdecode
