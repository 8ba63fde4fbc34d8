// Windows-1252, the Western code page, decoded by the module itself, so that
// every byte string decodes: its five unassigned bytes (0x81, 0x8D, 0x8F,
// 0x90, 0x9D), which iconv refuses, stand for the C1 controls of the same
// value, as they do in ISO-8859-1.
#pragma once

#include <cstddef>

namespace textdecode {

// One unit per byte: writes min(length, capacity) units in machine order and
// returns how many it wrote.
size_t DecodeWindows1252(const unsigned char *bytes, size_t length, char16_t *units,
                         size_t capacity);

}  // namespace textdecode
