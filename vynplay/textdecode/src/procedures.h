// What the module does with the caller's procedures: the heap defaults, the
// two fixed texts, and the one buffer of UTF-16 units that a conversion needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode_text.h"

namespace textdecode {

// Charset id meaning that no character set is known.
inline constexpr int32_t kNoCharset = 255;

inline constexpr char16_t ErrorText[] = u"(error)";
inline constexpr char16_t EmptyText[] = u"";

void *DefaultAlloc(void *out_user, uint32_t size);
void DefaultFree(void *out_user, void *block);

// When either procedure is null both become the defaults, so that a block is
// always released by the partner of the procedure that made it.
void SetDefaultAlloc(AllocProc &alloc_proc, FreeProc &free_proc);

// Hand a fixed text to the output procedure; return the call's result (0, 1).
int32_t DeliverError(void *out_user, OutProc out_proc);
int32_t DeliverEmpty(void *out_user, OutProc out_proc);

// Room for `units` units and a zero unit after them; null when out of memory
// or when the byte count does not fit the 32-bit size of AllocProc.
char16_t *AllocUnits(void *out_user, AllocProc alloc_proc, size_t units);

}  // namespace textdecode
