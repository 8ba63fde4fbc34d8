/*
 * Picks a converter from the charset name and delivers exactly one text to out_proc. A null
 * out_proc returns 0 and delivers nothing, and a null text gives the empty text. The language
 * picks the charset id. With no name, the system code page is used. Otherwise the name is copied
 * into a cursor and lowercased, and its first four bytes are compared with "utf-". A UTF name goes
 * to DecodeUtf, and any other name is mapped by CharsetToCodePage. The cursor is destroyed only
 * after the converter has delivered.
 */
#include "decode_text.h"

#include <cstring>

#include "charset_tables.h"
#include "converters.h"
#include "procedures.h"
#include "text_cursor.h"

namespace textdecode {
namespace {

// The rest of a name that began with "utf-": exactly "7", "8", "16", "16be"
// or "16le".
int32_t DecodeUtf(const char *text, TextCursor *cursor, void *out_user, OutProc out_proc,
                  AllocProc alloc_proc, FreeProc free_proc, int32_t charset)
{
    // At most four more bytes are read after "utf-", and anything beyond them is rejected. For
    // example, "utf-16bex" reads "16be", is not at the end, and gives "(error)".
    const uint32_t form = CursorRead4(cursor);
    if (!CursorAtEnd(cursor))
        return DeliverError(out_user, out_proc);
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    switch (form) {
    case CursorChunk("7"):
        return Utf7ToUnicode(text, out_user, out_proc, alloc_proc, free_proc, charset);
    case CursorChunk("8"):
        return Utf8ToUnicode(text, out_user, out_proc, alloc_proc, free_proc, charset);
    case CursorChunk("16"):
        // A byte-order mark decides; without one the units are big-endian.
        if (bytes[0] == 0xFF && bytes[1] == 0xFE)
            return Utf16LeToUnicode(text + 2, out_user, out_proc, alloc_proc, free_proc, charset);
        if (bytes[0] == 0xFE && bytes[1] == 0xFF)
            return Utf16BeToUnicode(text + 2, out_user, out_proc, alloc_proc, free_proc, charset);
        return Utf16BeToUnicode(text, out_user, out_proc, alloc_proc, free_proc, charset);
    case CursorChunk("16be"):
        return Utf16BeToUnicode(text, out_user, out_proc, alloc_proc, free_proc, charset);
    case CursorChunk("16le"):
        return Utf16LeToUnicode(text, out_user, out_proc, alloc_proc, free_proc, charset);
    default:
        return DeliverError(out_user, out_proc);
    }
}

}  // namespace
}  // namespace textdecode

extern "C" int32_t DecodeText(const char *text, const char *charset_name, const char *language,
                              void *out_user, OutProc out_proc, AllocProc alloc_proc,
                              FreeProc free_proc)
{
    using namespace textdecode;
    if (!out_proc)
        return 0;
    if (!text)
        return DeliverEmpty(out_user, out_proc);
    const int32_t charset = LangToCharset(language);
    // The procedures are taken by reference and replaced here, so every converter below receives
    // non-null ones.
    SetDefaultAlloc(alloc_proc, free_proc);
    if (!charset_name) {
        return MbToUnicode(text, out_user, out_proc, alloc_proc, free_proc,
                           MakeCodePageWord(charset, kSystemCodePage));
    }

    const size_t name_length = std::strlen(charset_name);
    // CursorCreateCopy takes a 32-bit length. The check keeps the cast from truncating a name of 4
    // GiB or more.
    TextCursor *cursor = name_length < UINT32_MAX
                             ? CursorCreateCopy(charset_name, static_cast<uint32_t>(name_length),
                                                out_user, alloc_proc, free_proc)
                             : nullptr;
    // A name that cannot be copied, whether from lack of memory or excessive length, gives
    // "(error)" rather than a guess.
    if (!cursor)
        return DeliverError(out_user, out_proc);
    CursorLower(cursor);
    // A name shorter than four bytes gives a smaller chunk. For example, "utf" reads 0x757466,
    // which never equals "utf-" and so goes to CharsetToCodePage. That call receives the cursor
    // with its position already past the bytes just read.
    const int32_t result =
        CursorRead4(cursor) == CursorChunk("utf-")
            ? DecodeUtf(text, cursor, out_user, out_proc, alloc_proc, free_proc, charset)
            : MbToUnicode(text, out_user, out_proc, alloc_proc, free_proc,
                          CharsetToCodePage(cursor, static_cast<uint32_t>(charset)));
    // The cursor goes back through the same procedures only after the converter's single delivery.
    CursorDestroy(cursor);
    return result;
}
