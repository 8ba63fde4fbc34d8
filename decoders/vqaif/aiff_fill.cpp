// The refill: reads the next whole input frames (wrapping at the loop end)
// and turns big-endian samples of 1 to 4 bytes into 8-bit unsigned or 16-bit
// little-endian output. Lower bits are dropped: no rounding, dither or clipping.
#include <algorithm>
#include <cstring>

#include "aiff_instance.h"

namespace {

// v holds the sample with its most significant byte at the top of a signed
// 32-bit value. 8-bit output is v >> 24 plus 128: the first byte with its top
// bit flipped. 16-bit output is v >> 16, low byte first: the second byte, then
// the first. The bytes below those two are dropped, so the loops move bytes.
void convert_8bit(const uint8_t *in, uint8_t *out, uint32_t samples) {
    for (uint32_t i = 0; i < samples; ++i) out[i] = static_cast<uint8_t>(in[i] ^ 0x80);
}

template <uint32_t InBytes>
void convert_to_16bit(const uint8_t *in, uint8_t *out, uint32_t samples) {
    for (uint32_t i = 0; i < samples; ++i) {
        // swapping the two bytes as one 16-bit word is the same on any host order
        uint16_t top;
        std::memcpy(&top, in + InBytes * i, 2);
        top = __builtin_bswap16(top);
        std::memcpy(out + 2 * i, &top, 2);
    }
}

void convert(uint32_t in_bytes, const uint8_t *in, uint8_t *out, uint32_t samples) {
    switch (in_bytes) {
    case 1: convert_8bit(in, out, samples); break;
    case 2: convert_to_16bit<2>(in, out, samples); break;
    case 3: convert_to_16bit<3>(in, out, samples); break;
    case 4: convert_to_16bit<4>(in, out, samples); break;
    default: break;
    }
}

}  // namespace

void fill_output(qv_fileio *io, qv_instance *inst) {
    if (inst->avail != 0) return;
    uint32_t bound = inst->end;
    if (loop_in_force(inst)) {
        if (inst->cursor >= inst->loop_end) inst->cursor = inst->loop_begin;
        bound = inst->loop_end;
    }
    // A cursor at or past the bound (an end point set behind it) reads nothing.
    if (inst->cursor >= bound) return;
    const uint32_t frame_bytes = input_frame_bytes(inst);
    uint32_t wanted = std::min(bound - inst->cursor, aiff_buffer_bytes);
    wanted -= wanted % frame_bytes;
    if (wanted == 0) return;

    reader_seek(io, &inst->reader, 0, inst->cursor);
    uint32_t got = reader_read(io, &inst->reader, inst->in_buf, wanted);
    got -= got % frame_bytes;
    if (got == 0) return;
    inst->cursor += got;

    const uint32_t frames = got / frame_bytes;
    inst->avail = std::min(frames * output_frame_bytes(inst), aiff_buffer_bytes);
    convert(inst->in_bytes, inst->in_buf, inst->out_buf, frames * inst->format.channels);
}
