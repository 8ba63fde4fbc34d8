// The two tables that choose a character set: language codes to Windows
// character-set ids, and character-set names to code pages.
#pragma once

#include <cstdint>

#include "text_cursor.h"

namespace textdecode {

// A Windows character-set id in bits 16-31 and a Windows code page in bits 0-15.
using CodePageWord = uint32_t;

// The system's own code page: texts without a known character-set name.
inline constexpr uint32_t kSystemCodePage = 1;

constexpr CodePageWord MakeCodePageWord(int32_t charset, uint32_t code_page)
{
    return static_cast<uint32_t>(charset) << 16 | (code_page & 0xFFFF);
}
constexpr int32_t WordCharset(CodePageWord word)
{
    return static_cast<int32_t>(word >> 16);
}
constexpr uint32_t WordCodePage(CodePageWord word)
{
    return word & 0xFFFF;
}

// A two-letter (ISO 639-1) or three-letter (ISO 639-2) code, optionally
// followed by '-' and a region, in any ASCII case; 255 when nothing matches
// or the code is null.
int32_t LangToCharset(const char *code);

// Matches the whole (already lower-cased) name under the cursor against the
// table of names; no match gives `fallback` with the system code page.
CodePageWord CharsetToCodePage(TextCursor *cursor, uint32_t fallback);

}  // namespace textdecode
