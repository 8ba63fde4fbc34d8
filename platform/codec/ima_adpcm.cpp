#include "ima_adpcm.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "byte_order.h"

namespace platform {
namespace {

constexpr int16_t step_table[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int8_t index_step[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

constexpr uint32_t header_bytes = 4;  // per channel
constexpr uint32_t group_bytes = 4;   // per channel: eight codes
constexpr uint32_t codes_per_group = 8;
constexpr uint32_t max_channels = 8;

// The step arithmetic of every (step index, code) pair, worked out once: the
// signed difference to the predictor and the row of the next step index.
struct Transition {
    int32_t difference;  // up to 15/8 of the largest step
    uint32_t next_row;   // the next step index times 16
};

constexpr std::array<Transition, 89 * 16> make_transitions() {
    std::array<Transition, 89 * 16> table{};
    for (int index = 0; index < 89; ++index) {
        const int step = step_table[index];
        for (int code = 0; code < 16; ++code) {
            int difference = step >> 3;
            if (code & 4) difference += step;
            if (code & 2) difference += step >> 1;
            if (code & 1) difference += step >> 2;
            table[index * 16 + code] = Transition{
                (code & 8) ? -difference : difference,
                static_cast<uint32_t>(std::clamp(index + index_step[code], 0, 88) * 16)};
        }
    }
    return table;
}

constexpr std::array<Transition, 89 * 16> transitions = make_transitions();

struct Channel {
    int32_t predictor;
    uint32_t row;  // step index times 16

    // Takes the low 4 bits of codes. The clamp is a branch on one range
    // test: real signals seldom reach it.
    int16_t next(uint32_t codes) {
        const Transition t = transitions[row + (codes & 0x0F)];
        predictor += t.difference;
        if (static_cast<uint32_t>(predictor + 32768) > 0xFFFF) [[unlikely]] {
            predictor = predictor < 0 ? -32768 : 32767;
        }
        row = t.next_row;
        return static_cast<int16_t>(predictor);
    }
};

// Decodes frames 1 on of one channel, or of two adjacent ones (Pair), of a
// block of `channels` channels, into interleaved frames that begin at out.
// Group by group, the two take their codes in turn, so that their chains of
// dependent steps run side by side; each one's state is a local of its own,
// kept in registers.
template <bool Pair>
inline void decode_channels(const uint8_t *groups, const Channel *start, uint32_t channels,
                            uint32_t frames, uint8_t *out) {
    Channel first = start[0];
    Channel second = start[Pair ? 1 : 0];
    out += 2 * channels;
    // Inlined at both calls, so that whole groups unroll with their shifts fixed.
    auto decode_group = [&](uint32_t count) __attribute__((always_inline)) {
        uint32_t first_codes = load_u32le(groups);
        uint32_t second_codes = Pair ? load_u32le(groups + group_bytes) : 0;
        groups += group_bytes * channels;
#pragma GCC unroll 8
        for (uint32_t k = 0; k < count; ++k, out += 2 * channels) {
            store_s16le(out, first.next(first_codes));
            first_codes >>= 4;
            if constexpr (Pair) {
                store_s16le(out + 2, second.next(second_codes));
                second_codes >>= 4;
            }
        }
    };
    uint32_t left = frames - 1;
    for (; left >= codes_per_group; left -= codes_per_group) decode_group(codes_per_group);
    if (left != 0) decode_group(left);
}

}  // namespace

uint32_t ima_frames_per_block(uint32_t block_bytes, uint32_t channels) {
    if (channels == 0 || channels > max_channels || block_bytes < header_bytes * channels) {
        return 0;
    }
    const uint32_t data_bytes = block_bytes - header_bytes * channels;
    if (data_bytes % (group_bytes * channels) != 0) return 0;
    return 1 + data_bytes / (group_bytes * channels) * codes_per_group;
}

void ima_decode_block(const uint8_t *block, uint32_t channels, uint32_t frames, uint8_t *samples) {
    if (frames == 0) return;
    for (uint32_t c = 0; c < channels; ++c) {
        if (block[header_bytes * c + 2] > 88) {
            std::memset(samples, 0, static_cast<size_t>(frames) * channels * 2);
            return;
        }
    }
    Channel state[max_channels]{};
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t *header = block + header_bytes * c;
        state[c] = Channel{load_s16le(header), header[2] * 16u};
        store_s16le(samples + 2 * c, static_cast<int16_t>(state[c].predictor));
    }
    const uint8_t *groups = block + header_bytes * channels;
    if (channels == 1) {
        decode_channels<false>(groups, state, 1, frames, samples);
        return;
    }
    if (channels == 2) {
        decode_channels<true>(groups, state, 2, frames, samples);
        return;
    }
    uint32_t c = 0;
    for (; c + 1 < channels; c += 2) {
        decode_channels<true>(groups + group_bytes * c, state + c, channels, frames, samples + 2 * c);
    }
    if (c < channels) {
        decode_channels<false>(groups + group_bytes * c, state + c, channels, frames, samples + 2 * c);
    }
}

}  // namespace platform
