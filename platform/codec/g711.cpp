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

template <int16_t (*Expand)(uint8_t)>
constexpr std::array<int16_t, 256> make_table() {
    std::array<int16_t, 256> table{};
    for (int code = 0; code < 256; ++code) table[code] = Expand(static_cast<uint8_t>(code));
    return table;
}

// A law for the vector unit, by segment: with the code's bits flipped so that
// the top bit marks a negative sample, segment s (bits 4 to 6) and mantissa
// m (bits 0 to 3), the magnitude is (8m + add[s]) * scale[s] - bias[s].
// A-law: 16m + 8 in segment 0, (16m + 0x108) << (s - 1) above; mu-law:
// ((8m + 0x84) << s) - 0x84. Every product fits 16 bits.
struct Law {
    std::array<int16_t, 256> table;
    uint8_t flip;
    int16_t add[8];
    int16_t scale[8];
    int16_t bias[8];
};

constexpr Law alaw{make_table<expand_alaw>(),
                   0xD5,
                   {4, 132, 132, 132, 132, 132, 132, 132},
                   {2, 2, 4, 8, 16, 32, 64, 128},
                   {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Law mulaw{make_table<expand_mulaw>(),
                    0xFF,
                    {132, 132, 132, 132, 132, 132, 132, 132},
                    {1, 2, 4, 8, 16, 32, 64, 128},
                    {132, 132, 132, 132, 132, 132, 132, 132}};

#ifdef VYN_VECTOR_UNIT_CODE
// An 8-entry table of 16-bit values in each half of a vector, for the byte
// shuffle to look up.
VYN_VECTOR_UNIT inline __m256i segment_table(const int16_t (&entries)[8]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(entries)));
}

// Sixteen codes at a time, in 16-bit lanes: the segment picks its entries by
// a byte shuffle of each table (bytes 2s and 2s + 1). Returns the codes
// expanded.
VYN_VECTOR_UNIT size_t expand_on_vector_unit(const Law &law, const uint8_t *codes, size_t count,
                                             uint8_t *samples) {
    const __m256i flip = _mm256_set1_epi16(law.flip);
    const __m256i add = segment_table(law.add);
    const __m256i scale = segment_table(law.scale);
    const __m256i bias = segment_table(law.bias);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(codes + i));
        const __m256i flipped = _mm256_xor_si256(_mm256_cvtepu8_epi16(bytes), flip);
        const __m256i segment = _mm256_and_si256(_mm256_srli_epi16(flipped, 4), _mm256_set1_epi16(7));
        const __m256i index =
            _mm256_add_epi16(_mm256_mullo_epi16(segment, _mm256_set1_epi16(0x0202)),
                             _mm256_set1_epi16(0x0100));
        const __m256i mantissa8 =
            _mm256_and_si256(_mm256_slli_epi16(flipped, 3), _mm256_set1_epi16(0x78));
        const __m256i magnitude = _mm256_sub_epi16(
            _mm256_mullo_epi16(_mm256_add_epi16(mantissa8, _mm256_shuffle_epi8(add, index)),
                               _mm256_shuffle_epi8(scale, index)),
            _mm256_shuffle_epi8(bias, index));
        // Negated where the top bit of the byte is set; the 1 keeps the sign
        // operand from being 0, which would give 0.
        const __m256i sign = _mm256_or_si256(_mm256_slli_epi16(flipped, 8), _mm256_set1_epi16(1));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(samples + 2 * i),
                            _mm256_sign_epi16(magnitude, sign));
    }
    return i;
}
#endif

void expand(const Law &law, const uint8_t *codes, uint32_t count, uint8_t *samples,
            [[maybe_unused]] CodePath path) {
    size_t i = 0;
#ifdef VYN_VECTOR_UNIT_CODE
    if (path == CodePath::vector) i = expand_on_vector_unit(law, codes, count, samples);
#endif
    for (; i < count; ++i) store_s16le(samples + 2 * i, law.table[codes[i]]);
}

}  // namespace

void alaw_to_s16(const uint8_t *codes, uint32_t count, uint8_t *samples, CodePath path) {
    expand(alaw, codes, count, samples, path);
}

void mulaw_to_s16(const uint8_t *codes, uint32_t count, uint8_t *samples, CodePath path) {
    expand(mulaw, codes, count, samples, path);
}

}  // namespace platform
