// The five converters that DecodeText dispatches to. Each delivers exactly one
// text through `out_proc` and returns 1 for a decoded text (possibly empty) or
// 0 for "(error)". `alloc_proc` and `free_proc` are both non-null here; a
// converter allocates at most one buffer and releases it before returning.
// The module's empty text and "(error)" always go with charset 255.
#pragma once

#include <cstdint>

#include "charset_tables.h"
#include "decode_text.h"

namespace textdecode {

// NUL-terminated bytes in the word's code page; a decoded text goes with the
// word's charset id. A code page that cannot be converted, or bytes that are
// not valid in it, give "(error)".
int32_t MbToUnicode(const char *text, void *out_user, OutProc out_proc, AllocProc alloc_proc,
                    FreeProc free_proc, CodePageWord word);

// The UTF converters hand a decoded text over with `charset`, the id taken
// from the language code.

// NUL-terminated bytes in UTF-7.
int32_t Utf7ToUnicode(const char *text, void *out_user, OutProc out_proc, AllocProc alloc_proc,
                      FreeProc free_proc, int32_t charset);
// NUL-terminated bytes in UTF-8.
int32_t Utf8ToUnicode(const char *text, void *out_user, OutProc out_proc, AllocProc alloc_proc,
                      FreeProc free_proc, int32_t charset);
// 16-bit units, most significant byte first, ending with a zero unit.
int32_t Utf16BeToUnicode(const char *text, void *out_user, OutProc out_proc,
                         AllocProc alloc_proc, FreeProc free_proc, int32_t charset);
// 16-bit units, least significant byte first, ending with a zero unit. The
// caller's own units are handed over, uncopied, empty or not; only a text that
// is not aligned for 16-bit units is copied first.
int32_t Utf16LeToUnicode(const char *text, void *out_user, OutProc out_proc,
                         AllocProc alloc_proc, FreeProc free_proc, int32_t charset);

}  // namespace textdecode
