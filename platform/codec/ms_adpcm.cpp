#include "ms_adpcm.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "byte_order.h"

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
                           const MsAdpcmCoefficients &coefficients, uint8_t *samples) {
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
    } else {
        decode_codes<2>(codes, coded, state, out);
    }
}

}  // namespace platform
