/*
 * A cursor record and its name copy come from the same alloc procedure and go back through the
 * matching free, copy first. Because the record keeps `user` and both procedures, CursorDestroy
 * needs only the cursor. CursorCreate leaves begin, end and pos null, and the readers treat that
 * as the end. CursorCreateCopy fills them in.
 */
#include "text_cursor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "procedures.h"

namespace textdecode {

TextCursor *CursorCreate(void *user, AllocProc alloc_proc, FreeProc free_proc)
{
    // The parameters are copies here, so the defaults change only this call's view of the
    // procedures.
    SetDefaultAlloc(alloc_proc, free_proc);
    void *record = alloc_proc(user, sizeof(TextCursor));
    if (!record)
        return nullptr;
    // Placement new builds the record in the caller's block. TextCursor holds only pointers, so
    // releasing the block with `free` needs no destructor call.
    return new (record) TextCursor{user, alloc_proc, free_proc, nullptr, nullptr, nullptr};
}

TextCursor *CursorCreateCopy(const char *text, uint32_t length, void *user,
                             AllocProc alloc_proc, FreeProc free_proc)
{
    // Without this check, length + 1 below would wrap to 0.
    if (length == UINT32_MAX)  // no room for the NUL in a 32-bit size
        return nullptr;
    TextCursor *cursor = CursorCreate(user, alloc_proc, free_proc);
    if (!cursor)
        return nullptr;
    auto *copy = static_cast<unsigned char *>(cursor->alloc(user, length + 1));
    if (!copy) {
        // begin is still null at this point, so destroying releases only the record.
        CursorDestroy(cursor);
        return nullptr;
    }
    std::memcpy(copy, text, length);
    copy[length] = 0;
    cursor->begin = copy;
    cursor->end = copy + length;
    cursor->pos = copy;
    return cursor;
}

void CursorRewind(TextCursor *cursor)
{
    if (cursor)
        cursor->pos = cursor->begin;
}

void CursorDestroy(TextCursor *cursor)
{
    if (!cursor)
        return;
    if (cursor->begin)
        cursor->free(cursor->user, cursor->begin);
    cursor->free(cursor->user, cursor);
}

void CursorLower(TextCursor *cursor)
{
    if (!cursor || !cursor->begin)
        return;
    std::for_each(cursor->begin, cursor->end, [](unsigned char &byte) {
        if (byte >= 'A' && byte <= 'Z')
            byte = static_cast<unsigned char>(byte - 'A' + 'a');
    });
}

int32_t CursorAtEnd(const TextCursor *cursor)
{
    // pos reaches end at the copy's NUL, which is therefore never read as part of the name.
    return !cursor || !cursor->pos || cursor->pos >= cursor->end;
}

uint32_t CursorRead4(TextCursor *cursor)
{
    if (!cursor || !cursor->pos)
        return 0;
    uint32_t chunk = 0;
    // Fewer than four bytes left give a smaller value. For example, "16" gives 0x3136, the same
    // value CursorChunk("16") gives.
    for (int taken = 0; taken < 4 && cursor->pos < cursor->end; ++taken)
        chunk = chunk << 8 | *cursor->pos++;
    return chunk;
}

}  // namespace textdecode
