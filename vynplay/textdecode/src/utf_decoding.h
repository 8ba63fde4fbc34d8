// The module's own Unicode decoders, free of allocation and output: each
// writes at most `capacity` UTF-16 units in machine byte order and returns how
// many it wrote. Ill-formed input is no error: decoding ends at the first
// offending byte and what came before it stands.
#pragma once

#include <bit>
#include <cstddef>

namespace textdecode {

// UTF-7 (RFC 2152) from `length` bytes. Base64 runs begin with '+' and end at
// '-' (absorbed; "+-" is '+') or at any other byte, which is then read as a
// direct character; leftover bits are dropped. A U+FEFF or U+FFFE decoded
// before any other unit is a signature and is dropped.
size_t DecodeUtf7(const unsigned char *bytes, size_t length, char16_t *units, size_t capacity);

// UTF-8 (RFC 3629) from `length` bytes, well-formed sequences only. A four-byte
// sequence needs two free units; without them decoding ends there.
size_t DecodeUtf8(const unsigned char *bytes, size_t length, char16_t *units, size_t capacity);

// Whether `length` bytes are UTF-8 (RFC 3629) from end to end, without a NUL.
bool IsWellFormedUtf8(const unsigned char *bytes, size_t length);

// Number of 16-bit units before the first zero unit (two zero bytes at an even
// offset).
size_t CountUtf16Units(const unsigned char *bytes);

// `count` 16-bit units stored in the given byte order, read byte by byte (any
// alignment) into machine order.
void ReadUtf16(const unsigned char *bytes, size_t count, std::endian order, char16_t *units);

}  // namespace textdecode
