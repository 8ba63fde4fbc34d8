/*
 * Turns a NUL-terminated byte text, or a run of 16-bit units ending in a zero unit, into one
 * delivered UTF-16 text. Each converter first measures how many units it needs: the byte length
 * for UTF-7 and UTF-8, a counting pass of CodePageToUtf16 for code pages, and CountUtf16Units for
 * UTF-16. DeliverDecoded then allocates that many units plus a terminator, fills them, hands them
 * to out_proc and frees them. Empty byte texts go to DeliverEmpty before any allocation, and an
 * aligned little-endian text on a little-endian machine needs no buffer at all.
 */
#include "converters.h"

#include <bit>
#include <cstring>

#include "code_page.h"
#include "procedures.h"
#include "utf_decoding.h"

namespace textdecode {
namespace {

// Takes a buffer for `units` units, lets `fill` write into it and report how
// many it wrote, then delivers them with `charset` and releases the buffer.
template <typename Fill>
int32_t DeliverDecoded(void *out_user, OutProc out_proc, AllocProc alloc_proc,
                       FreeProc free_proc, size_t units, int32_t charset, Fill fill)
{
    // AllocUnits reserves one unit beyond `units`, so the terminator at buffer[written] stays in
    // bounds as long as `fill` writes no more than `units`.
    char16_t *buffer = AllocUnits(out_user, alloc_proc, units);
    if (!buffer)
        return DeliverError(out_user, out_proc);
    const size_t written = fill(buffer);
    // `fill` may write fewer units than it was given, because the UTF decoders stop at the first
    // bad byte. The terminator therefore follows what was written, not the full `units`.
    buffer[written] = 0;
    out_proc(out_user, buffer, charset);
    // The buffer lives only for the duration of the out_proc call, so a receiver must copy
    // whatever it keeps.
    free_proc(out_user, buffer);
    return 1;
}

const unsigned char *Bytes(const char *text)
{
    return reinterpret_cast<const unsigned char *>(text);
}

// A byte-oriented Unicode text: never more units than bytes.
int32_t DecodeByteText(const char *text, void *out_user, OutProc out_proc, AllocProc alloc_proc,
                       FreeProc free_proc, int32_t charset,
                       size_t (*decode)(const unsigned char *, size_t, char16_t *, size_t))
{
    const size_t length = std::strlen(text);
    if (length == 0)
        return DeliverEmpty(out_user, out_proc);
    // In UTF-7 and UTF-8 every unit uses at least one byte, so `length` units are always enough.
    // For example, "é" in UTF-8 is two bytes and gives one unit, and a four-byte sequence gives
    // two units.
    return DeliverDecoded(out_user, out_proc, alloc_proc, free_proc, length, charset,
                          [&](char16_t *units) { return decode(Bytes(text), length, units, length); });
}

}  // namespace

int32_t MbToUnicode(const char *text, void *out_user, OutProc out_proc, AllocProc alloc_proc,
                    FreeProc free_proc, CodePageWord word)
{
    const size_t length = std::strlen(text);
    if (length == 0)
        return DeliverEmpty(out_user, out_proc);
    const uint32_t code_page = WordCodePage(word);
    // With null units this pass only counts. Because length is nonzero here, a count of 0 can only
    // mean an unknown code page or bytes that are invalid in it.
    const size_t count = CodePageToUtf16(code_page, text, length, nullptr, 0);
    if (count == 0)
        return DeliverError(out_user, out_proc);
    return DeliverDecoded(out_user, out_proc, alloc_proc, free_proc, count, WordCharset(word),
                          [&](char16_t *units) {
                              // The second pass runs the same conversion again, with the measured
                              // count as its capacity.
                              return CodePageToUtf16(code_page, text, length, units, count);
                          });
}

int32_t Utf7ToUnicode(const char *text, void *out_user, OutProc out_proc, AllocProc alloc_proc,
                      FreeProc free_proc, int32_t charset)
{
    return DecodeByteText(text, out_user, out_proc, alloc_proc, free_proc, charset, DecodeUtf7);
}

int32_t Utf8ToUnicode(const char *text, void *out_user, OutProc out_proc, AllocProc alloc_proc,
                      FreeProc free_proc, int32_t charset)
{
    return DecodeByteText(text, out_user, out_proc, alloc_proc, free_proc, charset, DecodeUtf8);
}

int32_t Utf16BeToUnicode(const char *text, void *out_user, OutProc out_proc,
                         AllocProc alloc_proc, FreeProc free_proc, int32_t charset)
{
    // Counting stops at the first zero unit, so a text that begins with two zero bytes is
    // delivered as the module's empty text.
    const size_t count = CountUtf16Units(Bytes(text));
    if (count == 0)
        return DeliverEmpty(out_user, out_proc);
    return DeliverDecoded(out_user, out_proc, alloc_proc, free_proc, count, charset,
                          [&](char16_t *units) {
                              ReadUtf16(Bytes(text), count, std::endian::big, units);
                              return count;
                          });
}

int32_t Utf16LeToUnicode(const char *text, void *out_user, OutProc out_proc,
                         AllocProc alloc_proc, FreeProc free_proc, int32_t charset)
{
    // On a little-endian machine with a 2-byte-aligned pointer, the bytes already are the units
    // and their zero terminator. They are handed over directly, even when empty, and keep the
    // caller's charset instead of 255.
    const bool aligned = reinterpret_cast<uintptr_t>(text) % alignof(char16_t) == 0;
    if (std::endian::native == std::endian::little && aligned) {
        out_proc(out_user, reinterpret_cast<const char16_t *>(text), charset);
        return 1;
    }
    // Unlike the big-endian path, a count of 0 still allocates: the one-unit buffer holds just the
    // terminator and is delivered with `charset`.
    const size_t count = CountUtf16Units(Bytes(text));
    return DeliverDecoded(out_user, out_proc, alloc_proc, free_proc, count, charset,
                          [&](char16_t *units) {
                              ReadUtf16(Bytes(text), count, std::endian::little, units);
                              return count;
                          });
}

}  // namespace textdecode
