// IMA ADPCM as stored in RIFF WAVE files (tag 0x0011): blocks that begin with
// one 4-byte header per channel (first sample, step index, reserved byte),
// followed by 4-byte groups of eight 4-bit codes, channel after channel, low
// nibble first.
#pragma once

#include <cstdint>

namespace platform {

// The most frames a block of this size holds; 0 when the size cannot be a
// block for that many channels, or the channels are not one to eight.
uint32_t ima_frames_per_block(uint32_t block_bytes, uint32_t channels);

// Decodes the first frames of one block (at most ima_frames_per_block) into
// frames * channels interleaved 16-bit little-endian samples. A block whose
// header holds a step index outside the table decodes to silence.
void ima_decode_block(const uint8_t *block, uint32_t channels, uint32_t frames, uint8_t *samples);

}  // namespace platform
