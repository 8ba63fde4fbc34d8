// Sample converters for linear PCM and IEEE float frames. Each takes the first
// `channels` samples of every source frame (frames lie src_block bytes apart,
// so padding and further channels are stepped over) and writes them
// interleaved. Every path gives the same output; the plain one serves
// processors without the vector unit.
#pragma once

#include <cstdint>

#include "vector_unit.h"

namespace platform {

// Little-endian PCM of 1 (unsigned), 2, 3 or 4 (signed) bytes to 16-bit
// little-endian: the sample's 16 most significant bits, lower bits dropped.
void pcm_to_s16(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t sample_bytes,
                uint32_t channels, uint8_t *dst, CodePath path = fastest_path());

// 8-bit unsigned PCM to 8-bit unsigned: the bytes unchanged.
void pcm8_to_u8(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t channels,
                uint8_t *dst);

// Little-endian IEEE float of 4 or 8 bytes to 16-bit little-endian: x times
// 32767 for x of 0 or more, x times 32768 below 0, in double precision,
// truncated toward zero. Values beyond -1.0 and +1.0 saturate; NaN gives 0.
void float_to_s16(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t sample_bytes,
                  uint32_t channels, uint8_t *dst, CodePath path = fastest_path());

// Big-endian signed PCM of 2, 3 or 4 bytes (AIFF), a run of samples, to
// 16-bit little-endian: the sample's 16 most significant bits.
void pcm_be_to_s16(const uint8_t *src, uint32_t samples, uint32_t sample_bytes, uint8_t *dst,
                   CodePath path = fastest_path());

}  // namespace platform
