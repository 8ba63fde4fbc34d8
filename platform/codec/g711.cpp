#include "g711.h"

#include <array>

#include "byte_order.h"

#ifdef VYN_VECTOR_UNIT_CODE
#include <immintrin.h>
#endif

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

// Every code's sample, in 32-bit entries so that the vector unit can gather
// eight at once; the plain code reads the same table.
template <int16_t (*Expand)(uint8_t)>
constexpr std::array<int32_t, 256> make_table() {
    std::array<int32_t, 256> table{};
    for (int code = 0; code < 256; ++code) table[code] = Expand(static_cast<uint8_t>(code));
    return table;
}

constexpr std::array<int32_t, 256> alaw_table = make_table<expand_alaw>();
constexpr std::array<int32_t, 256> mulaw_table = make_table<expand_mulaw>();

#ifdef VYN_VECTOR_UNIT_CODE
// Sixteen codes at a time: two gathers of eight entries, packed to 16 bits
// (every entry fits, so nothing saturates). Returns the codes expanded.
VYN_VECTOR_UNIT size_t expand_on_vector_unit(const std::array<int32_t, 256> &table,
                                             const uint8_t *codes, size_t count,
                                             uint8_t *samples) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(codes + i));
        const __m256i first = _mm256_i32gather_epi32(table.data(), _mm256_cvtepu8_epi32(bytes), 4);
        const __m256i second = _mm256_i32gather_epi32(
            table.data(), _mm256_cvtepu8_epi32(_mm_unpackhi_epi64(bytes, bytes)), 4);
        // Packing works within each half: samples 0-3, 8-11 | 4-7, 12-15.
        const __m256i packed = _mm256_packs_epi32(first, second);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(samples + 2 * i),
                            _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return i;
}
#endif

void expand(const std::array<int32_t, 256> &table, const uint8_t *codes, uint32_t count,
            uint8_t *samples, [[maybe_unused]] CodePath path) {
    size_t i = 0;
#ifdef VYN_VECTOR_UNIT_CODE
    if (path == CodePath::vector) i = expand_on_vector_unit(table, codes, count, samples);
#endif
    for (; i < count; ++i) store_s16le(samples + 2 * i, static_cast<int16_t>(table[codes[i]]));
}

}  // namespace

void alaw_to_s16(const uint8_t *codes, uint32_t count, uint8_t *samples, CodePath path) {
    expand(alaw_table, codes, count, samples, path);
}

void mulaw_to_s16(const uint8_t *codes, uint32_t count, uint8_t *samples, CodePath path) {
    expand(mulaw_table, codes, count, samples, path);
}

}  // namespace platform
