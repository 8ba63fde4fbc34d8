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
// signed difference to the predictor and the next step index.
struct Transition {
    int32_t difference;  // up to 15/8 of the largest step
    uint8_t next_index;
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
                static_cast<uint8_t>(std::clamp(index + index_step[code], 0, 88))};
        }
    }
    return table;
}

constexpr std::array<Transition, 89 * 16> transitions = make_transitions();

struct Channel {
    int32_t predictor;
    uint32_t index;

    int16_t next(uint32_t code) {
        const Transition t = transitions[index * 16 + code];
        predictor = std::clamp(predictor + t.difference, -32768, 32767);
        index = t.next_index;
        return static_cast<int16_t>(predictor);
    }
};

// Decodes frames 1 on, group by group. Within a group the channels take
// their codes in turn, so that their chains of dependent steps run side by
// side. Fixed is the channel count when known here (then the channels' state
// stays in registers), 0 when only known at run time.
template <uint32_t Fixed>
void decode_groups(const uint8_t *groups, const Channel *start, uint32_t run_time_channels,
                   uint32_t frames, uint8_t *samples) {
    const uint32_t channels = Fixed != 0 ? Fixed : run_time_channels;
    Channel state[max_channels];
    std::copy(start, start + channels, state);
    uint32_t words[max_channels];
    uint8_t *out = samples + 2 * channels;
    for (uint32_t done = 1; done < frames; done += codes_per_group) {
        for (uint32_t c = 0; c < channels; ++c) words[c] = load_u32le(groups + group_bytes * c);
        groups += group_bytes * channels;
        const uint32_t count = std::min(codes_per_group, frames - done);
        for (uint32_t k = 0; k < count; ++k) {
            for (uint32_t c = 0; c < channels; ++c, out += 2) {
                store_s16le(out, state[c].next((words[c] >> (4 * k)) & 0x0F));
            }
        }
    }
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
        state[c] = Channel{load_s16le(header), header[2]};
        store_s16le(samples + 2 * c, static_cast<int16_t>(state[c].predictor));
    }
    const uint8_t *groups = block + header_bytes * channels;
    switch (channels) {
    case 1: decode_groups<1>(groups, state, 1, frames, samples); break;
    case 2: decode_groups<2>(groups, state, 2, frames, samples); break;
    default: decode_groups<0>(groups, state, channels, frames, samples); break;
    }
}

}  // namespace platform
