#include "ima_adpcm.h"

#include <algorithm>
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

struct Channel {
    int32_t predictor;
    int32_t index;

    int16_t next(uint32_t code) {
        const int32_t step = step_table[index];
        int32_t difference = step >> 3;
        if (code & 4) difference += step;
        if (code & 2) difference += step >> 1;
        if (code & 1) difference += step >> 2;
        predictor += (code & 8) ? -difference : difference;
        predictor = std::clamp(predictor, -32768, 32767);
        index = std::clamp(index + index_step[code], 0, 88);
        return static_cast<int16_t>(predictor);
    }
};

}  // namespace

uint32_t ima_frames_per_block(uint32_t block_bytes, uint32_t channels) {
    if (channels == 0 || block_bytes < header_bytes * channels) return 0;
    const uint32_t data_bytes = block_bytes - header_bytes * channels;
    if (data_bytes % (group_bytes * channels) != 0) return 0;
    return 1 + data_bytes / (group_bytes * channels) * codes_per_group;
}

void ima_decode_block(const uint8_t *block, uint32_t channels, uint32_t frames, uint8_t *samples) {
    if (frames == 0) return;
    const uint32_t stride = 2 * channels;
    for (uint32_t c = 0; c < channels; ++c) {
        if (block[header_bytes * c + 2] > 88) {
            std::memset(samples, 0, static_cast<size_t>(frames) * stride);
            return;
        }
    }
    const uint8_t *groups = block + header_bytes * channels;
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t *header = block + header_bytes * c;
        Channel state{load_s16le(header), header[2]};
        uint8_t *out = samples + 2 * c;
        store_s16le(out, static_cast<int16_t>(state.predictor));
        out += stride;
        const uint8_t *group = groups + group_bytes * c;
        for (uint32_t done = 1; done < frames; group += group_bytes * channels) {
            const uint32_t word = load_u32le(group);
            const uint32_t count = std::min(codes_per_group, frames - done);
            for (uint32_t k = 0; k < count; ++k, out += stride) {
                store_s16le(out, state.next((word >> (4 * k)) & 0x0F));
            }
            done += count;
        }
    }
}

}  // namespace platform
