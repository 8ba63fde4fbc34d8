// Sample converters for linear PCM and IEEE float frames. Each takes the first
// `channels` samples of every source frame (frames lie src_block bytes apart,
// so padding and further channels are stepped over) and writes them
// interleaved.
#pragma once

#include <cstdint>

namespace platform {

// Little-endian PCM of 1 (unsigned), 2, 3 or 4 (signed) bytes to 16-bit
// little-endian: the sample's 16 most significant bits, lower bits dropped.
void pcm_to_s16(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t sample_bytes,
                uint32_t channels, uint8_t *dst);

// 8-bit unsigned PCM to 8-bit unsigned: the bytes unchanged.
void pcm8_to_u8(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t channels,
                uint8_t *dst);

// Little-endian IEEE float of 4 or 8 bytes to 16-bit little-endian: x times
// 32767 for x of 0 or more, x times 32768 below 0, in double precision,
// truncated toward zero. Values beyond -1.0 and +1.0 saturate; NaN gives 0.
void float_to_s16(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t sample_bytes,
                  uint32_t channels, uint8_t *dst);

}  // namespace platform
