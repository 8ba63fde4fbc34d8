/*
 * Holds the module's own decoders, which never fail: they stop at the first bad byte and return
 * the units written so far. ReadUtf8Sequence is shared by DecodeUtf8 and IsWellFormedUtf8, so both
 * agree on what a well-formed sequence is. The UTF-16 helpers count units up to a zero unit and
 * rebuild each unit byte by byte, so alignment does not matter.
 */
#include "utf_decoding.h"

#include <cstdint>

namespace textdecode {
namespace {

// TAB, LF, CR and the printable characters other than '+', '\' and '~'.
bool IsUtf7Direct(unsigned char byte)
{
    // The upper bound 0x7D leaves out '~' (0x7E) and DEL.
    return byte == '\t' || byte == '\n' || byte == '\r' ||
           (byte >= 0x20 && byte <= 0x7D && byte != '+' && byte != '\\');
}

// 0..63, or -1 for a byte outside the base64 alphabet.
int Base64Value(unsigned char byte)
{
    if (byte >= 'A' && byte <= 'Z')
        return byte - 'A';
    if (byte >= 'a' && byte <= 'z')
        return byte - 'a' + 26;
    if (byte >= '0' && byte <= '9')
        return byte - '0' + 52;
    if (byte == '+')
        return 62;
    if (byte == '/')
        return 63;
    return -1;
}

// The shape of a multi-byte UTF-8 sequence, by its first byte.
struct Utf8Lead {
    size_t size;  // 0: the byte cannot begin a sequence
    // second_min and second_max narrow the second byte. This rejects overlong forms, surrogates
    // and code points above U+10FFFF, which a plain continuation check would accept.
    unsigned char second_min;
    unsigned char second_max;
    // The mask keeps only the lead byte's data bits, for example 0x1F for the five bits of a
    // two-byte lead.
    unsigned char payload_mask;
};

Utf8Lead LeadOf(unsigned char first)
{
    if (first >= 0xC2 && first <= 0xDF)
        return {2, 0x80, 0xBF, 0x1F};
    // Requiring A0..BF after E0 rules out overlong forms below U+0800. Requiring 80..9F after ED
    // rules out the surrogates D800..DFFF.
    if (first == 0xE0)
        return {3, 0xA0, 0xBF, 0x0F};
    if (first == 0xED)
        return {3, 0x80, 0x9F, 0x0F};
    if (first >= 0xE1 && first <= 0xEF)
        return {3, 0x80, 0xBF, 0x0F};
    // Requiring 90 after F0 rules out forms below U+10000. Capping the second byte at 8F after F4
    // stops at U+10FFFF.
    if (first == 0xF0)
        return {4, 0x90, 0xBF, 0x07};
    if (first >= 0xF1 && first <= 0xF3)
        return {4, 0x80, 0xBF, 0x07};
    if (first == 0xF4)
        return {4, 0x80, 0x8F, 0x07};
    return {0, 0, 0, 0};
}

bool IsContinuation(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0xBF;
}

// One sequence of RFC 3629 at the start of `left` (> 0) bytes.
struct Utf8Sequence {
    size_t size;  // 0: a NUL, a byte out of the table, or a sequence cut off
    uint32_t code_point;
};

Utf8Sequence ReadUtf8Sequence(const unsigned char *bytes, size_t left)
{
    const unsigned char first = bytes[0];
    // A zero byte is not taken here. LeadOf gives it size 0, so a NUL ends decoding.
    if (first >= 0x01 && first <= 0x7F)
        return {1, first};
    const Utf8Lead lead = LeadOf(first);
    // The `left` check keeps every read of bytes[k] inside the given length.
    if (lead.size == 0 || left < lead.size)
        return {0, 0};
    if (bytes[1] < lead.second_min || bytes[1] > lead.second_max)
        return {0, 0};
    uint32_t code_point = first & lead.payload_mask;
    for (size_t k = 1; k < lead.size; ++k) {
        if (!IsContinuation(bytes[k]))
            return {0, 0};
        // For example, E2 82 AC gives 0x2, then 0x82, then 0x82 << 6 | 0x2C = 0x20AC.
        code_point = code_point << 6 | (bytes[k] & 0x3F);
    }
    return {lead.size, code_point};
}

}  // namespace

size_t DecodeUtf7(const unsigned char *bytes, size_t length, char16_t *units, size_t capacity)
{
    size_t count = 0;
    // False when there is no room left.
    auto emit = [&](char16_t unit) {
        // Only a mark decoded as the first unit is dropped, and it counts as a success. A later
        // U+FEFF is kept.
        if (count == 0 && (unit == 0xFEFF || unit == 0xFFFE))
            return true;
        if (count == capacity)
            return false;
        units[count++] = unit;
        return true;
    };

    bool in_base64 = false;
    bool run_has_digit = false;
    uint32_t bits = 0;  // only the low `bit_count` bits are kept
    int bit_count = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char byte = bytes[i];
        if (in_base64) {
            const int value = Base64Value(byte);
            if (value >= 0) {
                run_has_digit = true;
                bits = bits << 6 | static_cast<uint32_t>(value);
                bit_count += 6;
                // Leftover bits carry into the next unit. For example, three digits give 18 bits:
                // the top 16 form a unit and 2 bits remain.
                if (bit_count >= 16) {
                    bit_count -= 16;
                    if (!emit(static_cast<char16_t>(bits >> bit_count)))
                        return count;
                    // Masking keeps at most 15 leftover bits, so the next shift by 6 stays within
                    // 32 bits.
                    bits &= (1u << bit_count) - 1;
                }
                continue;
            }
            // Padding '=' is skipped without ending the run.
            if (byte == '=')
                continue;
            in_base64 = false;
            if (byte == '-') {
                // "+-" yields '+', because its run had no digit. In "+AGE-", the '-' only closes
                // the run.
                if (!run_has_digit && !emit(u'+'))
                    return count;
                continue;
            }
            // Any other byte ends the run and is read again as direct text.
        }
        // A new run starts with empty bits, so a new run never inherits bits left over from the
        // previous one.
        if (byte == '+') {
            in_base64 = true;
            run_has_digit = false;
            bits = 0;
            bit_count = 0;
            continue;
        }
        // A byte that may not appear directly, such as '\', '~' or an eight-bit byte, ends
        // decoding here. So does running out of room.
        if (!IsUtf7Direct(byte) || !emit(byte))
            return count;
    }
    return count;
}

size_t DecodeUtf8(const unsigned char *bytes, size_t length, char16_t *units, size_t capacity)
{
    size_t count = 0;
    size_t i = 0;
    while (i < length) {
        const Utf8Sequence sequence = ReadUtf8Sequence(bytes + i, length - i);
        if (sequence.size == 0)
            break;
        if (sequence.code_point >= 0x10000) {
            // count never exceeds capacity, so this subtraction cannot wrap.
            if (capacity - count < 2)
                break;
            // For example, U+1F600 gives offset 0xF600, then 0xD800 + 0x3D = 0xD83D and 0xDC00 +
            // 0x200 = 0xDE00.
            const uint32_t offset = sequence.code_point - 0x10000;
            units[count++] = static_cast<char16_t>(0xD800 + (offset >> 10));
            units[count++] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        } else {
            if (count == capacity)
                break;
            units[count++] = static_cast<char16_t>(sequence.code_point);
        }
        i += sequence.size;
    }
    return count;
}

bool IsWellFormedUtf8(const unsigned char *bytes, size_t length)
{
    size_t i = 0;
    while (i < length) {
        const size_t size = ReadUtf8Sequence(bytes + i, length - i).size;
        if (size == 0)
            return false;
        i += size;
    }
    return true;
}

size_t CountUtf16Units(const unsigned char *bytes)
{
    size_t count = 0;
    // Both bytes of a pair must be zero, so a single zero byte, such as the high byte of 'A', does
    // not end the text.
    while (bytes[2 * count] != 0 || bytes[2 * count + 1] != 0)
        ++count;
    return count;
}

void ReadUtf16(const unsigned char *bytes, size_t count, std::endian order, char16_t *units)
{
    // `high` is the index of the more significant byte. For example, big-endian 0x00 0x41 gives
    // 0x0041.
    const int high = order == std::endian::big ? 0 : 1;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char *pair = bytes + 2 * i;
        units[i] = static_cast<char16_t>(pair[high] << 8 | pair[1 - high]);
    }
}

}  // namespace textdecode
