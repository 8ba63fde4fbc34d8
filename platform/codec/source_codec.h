// Which decoder of the codec layer serves a source format record, and the
// block geometry it decodes with.
#pragma once

#include <cstdint>

#include "ms_adpcm.h"

namespace platform {

struct SourceCodec {
    uint16_t tag;               // the decoding tag; an extensible record's sub-format
    uint32_t channels;
    uint32_t rate;
    uint32_t block_bytes;       // source bytes per block
    uint32_t frames_per_block;  // output frames per block
    uint32_t sample_bytes;      // PCM and float: bytes per sample
    MsAdpcmCoefficients coefficients;  // MS ADPCM only
};

// Describes a record as it stands in a "fmt " chunk (size bytes, extra bytes
// included). False when no decoder here serves it.
bool describe_source(const uint8_t *record, uint32_t size, SourceCodec *codec);

// Output bytes of one block: 16-bit samples of every channel.
inline uint32_t output_block_bytes(const SourceCodec &codec) {
    return codec.frames_per_block * codec.channels * 2;
}

// Decodes whole blocks into 16-bit little-endian PCM.
void decode_blocks(const SourceCodec &codec, const uint8_t *src, uint32_t blocks, uint8_t *dst);

}  // namespace platform
