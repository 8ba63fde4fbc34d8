/*
 * Holds the heap defaults, the two fixed deliveries, and a unit-buffer size check against
 * AllocProc's 32-bit byte count.
 */
#include "procedures.h"

#include <cstdlib>

namespace textdecode {

void *DefaultAlloc(void *, uint32_t size)
{
    return std::malloc(size);
}

void DefaultFree(void *, void *block)
{
    std::free(block);
}

void SetDefaultAlloc(AllocProc &alloc_proc, FreeProc &free_proc)
{
    // Replacing both procedures when either one is null keeps every allocation paired with its own
    // release procedure.
    if (!alloc_proc || !free_proc) {
        alloc_proc = DefaultAlloc;
        free_proc = DefaultFree;
    }
}

int32_t DeliverError(void *out_user, OutProc out_proc)
{
    out_proc(out_user, ErrorText, kNoCharset);
    return 0;
}

int32_t DeliverEmpty(void *out_user, OutProc out_proc)
{
    out_proc(out_user, EmptyText, kNoCharset);
    return 1;
}

char16_t *AllocUnits(void *out_user, AllocProc alloc_proc, size_t units)
{
    // The -1 leaves room for the terminator. For max_units 2147483646, (units + 1) * 2 is
    // 4294967294, which still fits in uint32_t.
    constexpr size_t max_units = UINT32_MAX / sizeof(char16_t) - 1;
    if (units > max_units)
        return nullptr;
    const auto bytes = static_cast<uint32_t>((units + 1) * sizeof(char16_t));
    return static_cast<char16_t *>(alloc_proc(out_user, bytes));
}

}  // namespace textdecode
