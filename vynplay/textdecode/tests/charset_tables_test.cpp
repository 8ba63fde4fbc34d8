// Language codes to charset ids, and character-set names to code pages.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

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

// The language table code by code: 112 codes, each with its charset id.
const std::map<std::string, int32_t> kLanguageTable = {
    {"ca", 0}, {"da", 0}, {"de", 0}, {"en", 0}, {"es", 0}, {"eu", 0}, {"fi", 0}, {"fo", 0},
    {"fr", 0}, {"ga", 0}, {"gd", 0}, {"is", 0}, {"it", 0}, {"nl", 0}, {"no", 0}, {"pt", 0},
    {"rm", 0}, {"sq", 0}, {"sv", 0}, {"alb", 0}, {"baq", 0}, {"cat", 0}, {"dan", 0},
    {"deu", 0}, {"dut", 0}, {"eng", 0}, {"eus", 0}, {"fao", 0}, {"fin", 0}, {"fra", 0},
    {"fre", 0}, {"ger", 0}, {"gla", 0}, {"gle", 0}, {"ice", 0}, {"isl", 0}, {"ita", 0},
    {"nld", 0}, {"nor", 0}, {"por", 0}, {"roh", 0}, {"spa", 0}, {"sqi", 0}, {"swe", 0},
    {"ja", 128}, {"jpn", 128},
    {"ko", 129}, {"kor", 129},
    {"zh", 134}, {"chi", 134}, {"zho", 134},
    {"el", 161}, {"ell", 161}, {"grc", 161}, {"gre", 161},
    {"tr", 162}, {"tur", 162},
    {"vi", 163}, {"vie", 163},
    {"he", 177}, {"yi", 177}, {"heb", 177}, {"yid", 177},
    {"ar", 178}, {"fa", 178}, {"ur", 178}, {"ara", 178}, {"fas", 178}, {"per", 178},
    {"urd", 178},
    {"et", 186}, {"kl", 186}, {"lt", 186}, {"lv", 186}, {"est", 186}, {"kal", 186},
    {"lav", 186}, {"lit", 186},
    {"be", 204}, {"bg", 204}, {"mk", 204}, {"ru", 204}, {"sr", 204}, {"uk", 204},
    {"bel", 204}, {"bul", 204}, {"mac", 204}, {"mkd", 204}, {"rus", 204}, {"scc", 204},
    {"srp", 204}, {"ukr", 204},
    {"th", 222}, {"tha", 222},
    {"cs", 238}, {"hr", 238}, {"hu", 238}, {"pl", 238}, {"ro", 238}, {"sk", 238},
    {"sl", 238}, {"ces", 238}, {"cze", 238}, {"hrv", 238}, {"hun", 238}, {"pol", 238},
    {"ron", 238}, {"rum", 238}, {"scr", 238}, {"slk", 238}, {"slo", 238}, {"slv", 238},
};

// Every two- and three-letter code: those of the table under their id, every
// other one nothing.
TEST(LangToCharset, EveryCodeOfTheTableAndNoOther)
{
    ASSERT_EQ(kLanguageTable.size(), 112u);  // no code typed twice or lost
    for (const size_t length : {2u, 3u}) {
        std::string code(length, 'a');
        for (;;) {
            const auto found = kLanguageTable.find(code);
            EXPECT_EQ(LangToCharset(code.c_str()),
                      found == kLanguageTable.end() ? 255 : found->second)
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

struct NameRow {
    std::string name;
    int32_t charset;
    uint32_t code_page;
};

// The character-set name table, name by name.
const NameRow kNameTable[] = {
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
};

TEST(CharsetToCodePage, EveryNameInTheTable)
{
    const NameRow any_case[] = {  // letter case does not matter
        {"Shift_JIS", 128, 932},     {"EUC-JP", 128, 51932},       {"BIG5", 136, 950},
        {"ISO-8859-8-I", 177, 38598}, {"Iso-8859-15", 0, 28605},   {"HZ", 134, 52936},
    };
    const auto expect_row = [](const NameRow &row) {
        SCOPED_TRACE(row.name);
        const CodePageWord word = LookUp(row.name.c_str(), 42);
        EXPECT_EQ(WordCharset(word), row.charset);
        EXPECT_EQ(WordCodePage(word), row.code_page);
    };
    for (const NameRow &row : kNameTable)
        expect_row(row);
    for (const NameRow &row : any_case)
        expect_row(row);
}

// Every shorter start of a name of the table, and every name with one more
// character, is no name unless the table holds it too.
TEST(CharsetToCodePage, NamesMatchOnlyWhole)
{
    std::set<std::string> names;
    for (const NameRow &row : kNameTable)
        names.insert(row.name);
    for (const NameRow &row : kNameTable) {
        std::vector<std::string> near_misses;
        for (size_t length = 0; length < row.name.size(); ++length)
            near_misses.push_back(row.name.substr(0, length));
        for (const char extra : {'x', '-', '1', '5'})
            near_misses.push_back(row.name + extra);
        for (const std::string &name : near_misses) {
            if (names.count(name) != 0)
                continue;
            SCOPED_TRACE(name);
            const CodePageWord word = LookUp(name.c_str(), 163);
            EXPECT_EQ(WordCharset(word), 163);
            EXPECT_EQ(WordCodePage(word), 1u);
        }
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
