// MS ADPCM as stored in RIFF WAVE files (tag 0x0002): blocks that begin
// with a header per channel (predictor index, step, two seed samples, each
// field for every channel in turn), followed by 4-bit codes, high nibble
// first, channels interleaved.
#pragma once

#include <cstdint>

#include "vector_unit.h"

namespace platform {

// The predictor coefficient pairs of a format record.
struct MsAdpcmCoefficients {
    int16_t pairs[256][2];
    uint32_t count;
};

// Reads the pairs from a record's extra bytes (samples per block, pair count,
// pairs); a record without them gets the seven standard pairs. False when the
// extra bytes name more pairs than they hold, or none, or a coefficient is
// -32768 (no encoder uses it, and without it the decoder's sums fit 32 bits).
bool ms_adpcm_read_coefficients(const uint8_t *extra, uint32_t extra_bytes,
                                MsAdpcmCoefficients *coefficients);

// The most frames a block of this size holds; 0 when it is too short for its
// headers or the channels are not one or two.
uint32_t ms_adpcm_frames_per_block(uint32_t block_bytes, uint32_t channels);

// Decodes the first frames of one block (at most ms_adpcm_frames_per_block)
// into frames * channels interleaved 16-bit little-endian samples. A block
// whose header names a predictor beyond the coefficients decodes to silence.
// One or two channels; the vector path decodes both channels of a stereo
// block at once.
void ms_adpcm_decode_block(const uint8_t *block, uint32_t channels, uint32_t frames,
                           const MsAdpcmCoefficients &coefficients, uint8_t *samples,
                           CodePath path = fastest_path());

}  // namespace platform
