#include "g711.h"

#include <array>

#include "byte_order.h"

namespace platform {
namespace {

// A-law: even bits are inverted; 3 segment bits, 4 mantissa bits, sign set for
// positive values. The result is the 13-bit magnitude scaled to 16 bits.
constexpr int16_t expand_alaw(uint8_t code) {
    const int a = code ^ 0x55;
    const int segment = (a >> 4) & 0x07;
    int magnitude = (a & 0x0F) << 4;
    if (segment == 0) {
        magnitude += 8;
    } else {
        magnitude = (magnitude + 0x108) << (segment - 1);
    }
    return static_cast<int16_t>((a & 0x80) ? magnitude : -magnitude);
}

// mu-law: all bits inverted; 3 exponent bits, 4 mantissa bits, sign set for
// negative values; the encoder's bias of 132 is taken off again.
constexpr int16_t expand_mulaw(uint8_t code) {
    const int u = static_cast<uint8_t>(~code);
    const int biased = (((u & 0x0F) << 3) + 0x84) << ((u >> 4) & 0x07);
    return static_cast<int16_t>((u & 0x80) ? 0x84 - biased : biased - 0x84);
}

template <int16_t (*Expand)(uint8_t)>
constexpr std::array<int16_t, 256> make_table() {
    std::array<int16_t, 256> table{};
    for (int code = 0; code < 256; ++code) table[code] = Expand(static_cast<uint8_t>(code));
    return table;
}

constexpr std::array<int16_t, 256> alaw_table = make_table<expand_alaw>();
constexpr std::array<int16_t, 256> mulaw_table = make_table<expand_mulaw>();

void expand(const std::array<int16_t, 256> &table, const uint8_t *codes, uint32_t count,
            uint8_t *samples) {
    for (uint32_t i = 0; i < count; ++i) store_s16le(samples + 2 * i, table[codes[i]]);
}

}  // namespace

void alaw_to_s16(const uint8_t *codes, uint32_t count, uint8_t *samples) {
    expand(alaw_table, codes, count, samples);
}

void mulaw_to_s16(const uint8_t *codes, uint32_t count, uint8_t *samples) {
    expand(mulaw_table, codes, count, samples);
}

}  // namespace platform
