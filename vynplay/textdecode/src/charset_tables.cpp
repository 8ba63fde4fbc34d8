/*
 * Picks Windows character-set ids from language codes and code pages from character-set names,
 * using two constant tables searched in order, where the first matching row wins. LangToCharset
 * reduces a code to two or three lower-case letters and looks them up in the space-separated lists
 * of kLanguages. CharsetToCodePage compares the name under a TextCursor with each row of kNames
 * and packs the row's id and code page into one word. Nothing is kept between calls.
 */
#include "charset_tables.h"

#include <string_view>

#include "procedures.h"

namespace textdecode {
namespace {

struct LanguageRow {
    int32_t charset;
    std::string_view codes;  // separated by single spaces
};

constexpr LanguageRow kLanguages[] = {
    {0, "ca da de en es eu fi fo fr ga gd is it nl no pt rm sq sv alb baq cat dan deu dut eng "
        "eus fao fin fra fre ger gla gle ice isl ita nld nor por roh spa sqi swe"},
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

bool ListHas(std::string_view list, std::string_view code)
{
    while (!list.empty()) {
        const size_t space = list.find(' ');
        if (list.substr(0, space) == code)
            return true;
        // For the list "ja jpn" and code "jpn", the first word "ja" fails, the list shrinks to
        // "jpn", no space remains and the whole rest matches.
        list = space == std::string_view::npos ? std::string_view{} : list.substr(space + 1);
    }
    return false;
}

struct NameRow {
    std::string_view name;
    int32_t charset;
    uint32_t code_page;
};

constexpr NameRow kNames[] = {
    {"big5", 136, 950},
    {"euc-cn", 134, 51936},
    {"euc-jp", 128, 51932},
    {"euc-kr", 129, 51949},
    {"euc-tw", 136, 51950},
    {"gb18030", 134, 54936},
    {"gb2312", 134, 52936},
    {"gbk", 134, 936},
    {"hz", 134, 52936},
    {"iso-2022-jp", 128, 50220},
    {"iso-2022-kr", 129, 50225},
    {"iso-8859-1", 0, 28591},
    {"iso-8859-2", 238, 28592},
    {"iso-8859-3", 238, 28593},
    {"iso-8859-4", 186, 28594},
    {"iso-8859-5", 204, 28595},
    {"iso-8859-6", 178, 28596},
    {"iso-8859-7", 161, 28597},
    {"iso-8859-8", 177, 28598},
    {"iso-8859-8-i", 177, 38598},
    {"iso-8859-9", 162, 28599},
    {"iso-8859-11", 222, 28601},
    {"iso-8859-15", 0, 28605},
    {"johab", 130, 1361},
    {"ms_kanji", 128, 932},
    {"shift_jis", 128, 932},
    {"shift_jisx0213", 128, 1394},
    {"sjis", 128, 932},
    {"uhc", 129, 949},
};

// Compares chunk by chunk. A name whose last chunk is a full four bytes also
// needs the cursor at its end; a shorter chunk can only be the cursor's last.
bool CursorHolds(TextCursor *cursor, std::string_view name)
{
    // Every row of kNames rereads the name, so without the rewind the next comparison would start
    // partway through it.
    CursorRewind(cursor);
    for (size_t at = 0; at < name.size(); at += 4) {
        if (CursorRead4(cursor) != CursorChunk(name.substr(at, 4)))
            return false;
    }
    // For "big5", four bytes in one chunk, the cursor must also be at its end, so a longer name
    // that begins with "big5" does not match.
    return name.size() % 4 != 0 || CursorAtEnd(cursor);
}

}  // namespace

int32_t LangToCharset(const char *code)
{
    // Because the test short-circuits, no byte past a terminator is read; null, empty and
    // one-letter codes all give no charset.
    if (!code || code[0] == 0 || code[1] == 0)
        return kNoCharset;
    size_t length = 2;
    // For "eng-GB", the third character is 'g' and the fourth is '-', giving "eng"; "en-US" stops
    // at two letters, and "engl" is rejected.
    if (code[2] != 0 && code[2] != '-') {
        if (code[3] != 0 && code[3] != '-')
            return kNoCharset;
        length = 3;
    }
    char folded[3];
    for (size_t i = 0; i < length; ++i)
        folded[i] = static_cast<char>(code[i] | 0x20);
    const std::string_view key(folded, length);
    for (const LanguageRow &row : kLanguages) {
        if (ListHas(row.codes, key))
            return row.charset;
    }
    return kNoCharset;
}

CodePageWord CharsetToCodePage(TextCursor *cursor, uint32_t fallback)
{
    for (const NameRow &row : kNames) {
        if (CursorHolds(cursor, row.name))
            return MakeCodePageWord(row.charset, row.code_page);
    }
    // The fallback goes into bits 16-31 unmasked; for example, 255 gives 255 << 16 | 1.
    return MakeCodePageWord(static_cast<int32_t>(fallback), kSystemCodePage);
}

}  // namespace textdecode
