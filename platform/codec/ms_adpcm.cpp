#include "ms_adpcm.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"

namespace platform {
namespace {

constexpr int16_t standard_pairs[7][2] = {{256, 0},   {512, -256}, {0, 0},     {192, 64},
                                          {240, 0},   {460, -208}, {392, -232}};

constexpr int32_t adaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                    768, 614, 512, 409, 307, 230, 230, 230};

constexpr uint32_t header_bytes = 7;  // per channel
constexpr uint32_t max_channels = 2;
constexpr int32_t min_step = 16;
// Without a bound, hostile codes could triple the step on every sample until
// it overflowed; this one keeps every product of the decoder within 32 bits.
constexpr int32_t max_step = 0x7FFFFFFF / 768;

struct Channel {
    int32_t coefficient1;
    int32_t coefficient2;
    int32_t step;
    int32_t sample1;  // the latest sample
    int32_t sample2;  // the one before

    // Samples stay within 16 bits and the step below max_step; only the sum of
    // two products of a sample and a coefficient needs more than 32 bits.
    int16_t next(uint32_t code) {
        const int32_t signed_code = static_cast<int32_t>(code) - ((code & 8) ? 16 : 0);
        const auto prediction = static_cast<int32_t>(
            (static_cast<int64_t>(sample1) * coefficient1 + static_cast<int64_t>(sample2) * coefficient2) >> 8);
        const int32_t predicted = prediction + signed_code * step;
        const int32_t sample = std::clamp(predicted, -32768, 32767);
        sample2 = sample1;
        sample1 = sample;
        step = std::clamp((adaptation[code] * step) >> 8, min_step, max_step);
        return static_cast<int16_t>(sample);
    }
};

// Two codes a byte, high nibble first: for stereo one of each channel. The
// channels are copied into locals so that their state stays in registers.
template <uint32_t Channels>
void decode_codes(const uint8_t *codes, size_t coded, const Channel *state, uint8_t *out) {
    Channel first = state[0];
    Channel second = state[Channels - 1];
    Channel &low = Channels == 1 ? first : second;
    for (size_t i = 0; i + 1 < coded; i += 2, out += 4) {
        store_s16le(out, first.next(codes[i / 2] >> 4));
        store_s16le(out + 2, low.next(codes[i / 2] & 0x0F));
    }
    if (coded & 1) store_s16le(out, first.next(codes[coded / 2] >> 4));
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
        coefficients->pairs[i][0] = load_s16le(extra + 4 + 4 * i);
        coefficients->pairs[i][1] = load_s16le(extra + 6 + 4 * i);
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
