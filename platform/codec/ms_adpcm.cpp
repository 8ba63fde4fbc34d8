#include "ms_adpcm.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "byte_order.h"

#ifdef VYN_VECTOR_UNIT_CODE
#include <immintrin.h>
#endif

namespace platform {
namespace {

constexpr int16_t standard_pairs[7][2] = {{256, 0},   {512, -256}, {0, 0},     {192, 64},
                                          {240, 0},   {460, -208}, {392, -232}};

// What each 4-bit code does: its signed value, and the factor (in 256ths)
// by which it scales the step.
struct CodeEffect {
    int16_t value;
    int16_t adaptation;
};

constexpr CodeEffect code_effects[16] = {
    {0, 230},  {1, 230},  {2, 230},  {3, 230},  {4, 307},  {5, 409},  {6, 512},  {7, 614},
    {-8, 768}, {-7, 614}, {-6, 512}, {-5, 409}, {-4, 307}, {-3, 230}, {-2, 230}, {-1, 230}};

// The effects of both codes of every byte, high nibble first: one look-up
// per byte, without taking the byte apart (8 bytes, an index scale of its own).
struct ByteEffects {
    CodeEffect high;
    CodeEffect low;
};
static_assert(sizeof(ByteEffects) == 8);

constexpr std::array<ByteEffects, 256> byte_effects = [] {
    std::array<ByteEffects, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        table[byte] = ByteEffects{code_effects[byte >> 4], code_effects[byte & 0x0F]};
    }
    return table;
}();

constexpr uint32_t header_bytes = 7;  // per channel
constexpr uint32_t max_channels = 2;
constexpr int32_t min_step = 16;
// Without a bound, hostile codes could triple the step on every sample until
// it overflowed; this one keeps every product of the decoder within 32 bits.
constexpr int32_t max_step = 0x7FFFFFFF / 768;

// Samples stay within 16 bits, coefficients within -32767..32767 and the
// step below max_step, so that all of this fits 32 bits.
struct Channel {
    int32_t coefficient1;
    int32_t coefficient2;
    int32_t step;
    int32_t sample1;  // the latest sample
    int32_t sample2;  // the one before

    // The clamps are branches, each on one range test: real signals seldom
    // reach them.
    int16_t next(const CodeEffect &effect) {
        int32_t sample = ((sample1 * coefficient1 + sample2 * coefficient2) >> 8) + effect.value * step;
        if (static_cast<uint32_t>(sample + 32768) > 0xFFFF) [[unlikely]] {
            sample = sample < 0 ? -32768 : 32767;
        }
        sample2 = sample1;
        sample1 = sample;
        step = (effect.adaptation * step) >> 8;
        if (static_cast<uint32_t>(step - min_step) > max_step - min_step) [[unlikely]] {
            step = step < min_step ? min_step : max_step;
        }
        return static_cast<int16_t>(sample);
    }
};

// Two codes a byte, high nibble first: for stereo one of each channel. The
// channels are copied into locals so that their state stays in registers;
// two bytes a pass, so that the samples move on without copies.
template <uint32_t Channels>
void decode_codes(const uint8_t *codes, size_t coded, const Channel *state, uint8_t *out) {
    Channel first = state[0];
    Channel second = state[Channels - 1];
    Channel &low = Channels == 1 ? first : second;
    auto decode_byte = [&](uint8_t byte, uint8_t *to) {
        const ByteEffects &effects = byte_effects[byte];
        store_s16le(to, first.next(effects.high));
        store_s16le(to + 2, low.next(effects.low));
    };
    const uint8_t *const end = codes + coded / 2;
    for (; end - codes >= 2; codes += 2, out += 8) {
        decode_byte(codes[0], out);
        decode_byte(codes[1], out + 4);
    }
    if (codes != end) {
        decode_byte(*codes++, out);
        out += 4;
    }
    if (coded & 1) store_s16le(out, first.next(byte_effects[*codes].high));
}

#ifdef VYN_VECTOR_UNIT_CODE
// What both codes of a stereo byte do, the left channel's (high nibble) first.
struct StereoEffects {
    int32_t value[2];
    int32_t adaptation[2];
};

constexpr std::array<StereoEffects, 256> stereo_effects = [] {
    std::array<StereoEffects, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        const CodeEffect &left = code_effects[byte >> 4];
        const CodeEffect &right = code_effects[byte & 0x0F];
        table[byte] = StereoEffects{{left.value, right.value}, {left.adaptation, right.adaptation}};
    }
    return table;
}();

// Channel::next for both channels of a stereo block at once, one byte a
// frame: the lanes hold left and right. The predictor is one multiply-add of
// 16-bit pairs (coefficients are never -32768, so the sum cannot overflow),
// and packing to 16 bits saturates as the sample clamp does.
VYN_VECTOR_UNIT void decode_stereo_on_vector_unit(const uint8_t *codes, size_t frames,
                                                  const Channel *state, uint8_t *out) {
    const Channel &left = state[0];
    const Channel &right = state[1];
    // 16-bit: latest left, older left, latest right, older right.
    __m128i history = _mm_setr_epi16(
        static_cast<int16_t>(left.sample1), static_cast<int16_t>(left.sample2),
        static_cast<int16_t>(right.sample1), static_cast<int16_t>(right.sample2), 0, 0, 0, 0);
    const __m128i coefficients = _mm_setr_epi16(
        static_cast<int16_t>(left.coefficient1), static_cast<int16_t>(left.coefficient2),
        static_cast<int16_t>(right.coefficient1), static_cast<int16_t>(right.coefficient2), 0, 0,
        0, 0);
    __m128i step = _mm_setr_epi32(left.step, right.step, 0, 0);
    const __m128i lowest_step = _mm_set1_epi32(min_step);
    const __m128i highest_step = _mm_set1_epi32(max_step);
    for (size_t f = 0; f < frames; ++f, out += 4) {
        const StereoEffects &effects = stereo_effects[codes[f]];
        const __m128i value = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(effects.value));
        const __m128i adaptation =
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(effects.adaptation));
        const __m128i predicted = _mm_srai_epi32(_mm_madd_epi16(history, coefficients), 8);
        const __m128i sample = _mm_add_epi32(predicted, _mm_mullo_epi32(value, step));
        const __m128i clamped = _mm_packs_epi32(sample, sample);
        const int32_t frame = _mm_cvtsi128_si32(clamped);
        std::memcpy(out, &frame, sizeof frame);
        // The new sample becomes the latest, the latest the older.
        history = _mm_unpacklo_epi16(clamped, _mm_shufflelo_epi16(history, _MM_SHUFFLE(3, 1, 2, 0)));
        step = _mm_srai_epi32(_mm_mullo_epi32(adaptation, step), 8);
        step = _mm_min_epi32(_mm_max_epi32(step, lowest_step), highest_step);
    }
}
#endif

}  // namespace

bool ms_adpcm_read_coefficients(const uint8_t *extra, uint32_t extra_bytes,
                                MsAdpcmCoefficients *coefficients) {
    if (extra_bytes < 4) {
        std::memcpy(coefficients->pairs, standard_pairs, sizeof standard_pairs);
        coefficients->count = 7;
        return true;
    }
    const uint32_t count = load_u16le(extra + 2);
    if (count == 0 || count > 256 || 4 + 4 * count > extra_bytes) return false;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t k = 0; k < 2; ++k) {
            const int16_t coefficient = load_s16le(extra + 4 + 4 * i + 2 * k);
            if (coefficient == INT16_MIN) return false;
            coefficients->pairs[i][k] = coefficient;
        }
    }
    coefficients->count = count;
    return true;
}

uint32_t ms_adpcm_frames_per_block(uint32_t block_bytes, uint32_t channels) {
    if (channels == 0 || channels > max_channels || block_bytes < header_bytes * channels) {
        return 0;
    }
    return 2 + (block_bytes - header_bytes * channels) * 2 / channels;
}

void ms_adpcm_decode_block(const uint8_t *block, uint32_t channels, uint32_t frames,
                           const MsAdpcmCoefficients &coefficients, uint8_t *samples,
                           [[maybe_unused]] CodePath path) {
    const size_t sample_count = static_cast<size_t>(frames) * channels;
    for (uint32_t c = 0; c < channels; ++c) {
        if (block[c] >= coefficients.count) {
            std::memset(samples, 0, 2 * sample_count);
            return;
        }
    }
    Channel state[max_channels]{};
    uint8_t *out = samples;
    for (uint32_t c = 0; c < channels; ++c) {
        const int16_t *pair = coefficients.pairs[block[c]];
        state[c] = Channel{pair[0], pair[1], load_s16le(block + channels + 2 * c),
                           load_s16le(block + 3 * channels + 2 * c),
                           load_s16le(block + 5 * channels + 2 * c)};
    }
    // The block starts with the older seed sample, then the latest.
    for (uint32_t f = 0; f < std::min<uint32_t>(frames, 2); ++f) {
        for (uint32_t c = 0; c < channels; ++c, out += 2) {
            store_s16le(out, static_cast<int16_t>(f == 0 ? state[c].sample2 : state[c].sample1));
        }
    }
    if (frames <= 2) return;
    const uint8_t *codes = block + header_bytes * channels;
    const size_t coded = sample_count - 2 * channels;
    if (channels == 1) {
        decode_codes<1>(codes, coded, state, out);
        return;
    }
#ifdef VYN_VECTOR_UNIT_CODE
    if (path == CodePath::vector) {
        decode_stereo_on_vector_unit(codes, coded / 2, state, out);
        return;
    }
#endif
    decode_codes<2>(codes, coded, state, out);
}

}  // namespace platform
