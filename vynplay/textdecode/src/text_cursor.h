// A reading cursor over a private, NUL-terminated copy of a short text (a
// character-set name), read in big-endian chunks of up to four bytes. The
// record and the copy both come from `alloc` and go back through `free`, each
// with `user` first. Every operation accepts a null cursor.
#pragma once

#include <cstdint>
#include <string_view>

#include "decode_text.h"

namespace textdecode {

struct TextCursor {
    void *user;
    AllocProc alloc;
    FreeProc free;
    unsigned char *begin;  // null only inside a failed creation
    unsigned char *end;    // the terminating NUL of the copy
    unsigned char *pos;    // next byte to read; begin <= pos <= end
};

// Either procedure may be null (both then take the heap defaults). Null when
// out of memory.
TextCursor *CursorCreate(void *user, AllocProc alloc_proc, FreeProc free_proc);
// A cursor over a copy of the first `length` bytes of `text`, at its start.
TextCursor *CursorCreateCopy(const char *text, uint32_t length, void *user,
                             AllocProc alloc_proc, FreeProc free_proc);
void CursorRewind(TextCursor *cursor);
void CursorDestroy(TextCursor *cursor);
// 'A'..'Z' become 'a'..'z' in the copy; other bytes stay.
void CursorLower(TextCursor *cursor);
// 1 at the end (or for a null cursor or position), else 0.
int32_t CursorAtEnd(const TextCursor *cursor);
// Up to four bytes from the position, the first in the highest place of the
// bytes read; 0 at the end. Reading "utf-8" gives "utf-", then "8" (0x38).
uint32_t CursorRead4(TextCursor *cursor);

// The value CursorRead4 gives for these one to four bytes.
constexpr uint32_t CursorChunk(std::string_view bytes)
{
    uint32_t chunk = 0;
    for (const char byte : bytes.substr(0, 4))
        chunk = chunk << 8 | static_cast<unsigned char>(byte);
    return chunk;
}

}  // namespace textdecode
