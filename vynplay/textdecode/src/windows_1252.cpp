/*
 * Decodes one byte to one unit. Only 0x80..0x9F are looked up, and every other byte maps to the
 * code point of its own value, so decoding never fails and never yields more units than bytes.
 */
#include "windows_1252.h"

#include <algorithm>

namespace textdecode {
namespace {

// 0x80-0x9F; every other byte is the code point of its value.
constexpr char16_t kFrom0x80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

size_t DecodeWindows1252(const unsigned char *bytes, size_t length, char16_t *units,
                         size_t capacity)
{
    // With less capacity than length, the text is cut short and the smaller count is returned.
    const size_t count = std::min(length, capacity);
    std::transform(bytes, bytes + count, units, [](unsigned char byte) {
        // For example, 0x80 is table index 0 and gives 0x20AC, while 0x81 stays 0x0081 through the
        // table.
        return byte >= 0x80 && byte <= 0x9F ? kFrom0x80[byte - 0x80] : char16_t{byte};
    });
    return count;
}

}  // namespace textdecode
