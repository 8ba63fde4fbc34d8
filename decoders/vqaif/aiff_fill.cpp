// The refill: reads the next whole input frames (wrapping at the loop end)
// and turns big-endian samples of 1 to 4 bytes into 8-bit unsigned or 16-bit
// little-endian output. Lower bits are dropped: no rounding, dither or clipping.
#include <algorithm>

#include "aiff_instance.h"
#include "pcm_convert.h"

namespace {

// v holds the sample with its most significant byte at the top of a signed
// 32-bit value. 8-bit output is v >> 24 plus 128: the byte with its top bit
// flipped. 16-bit output is v >> 16, low byte first: the second byte, then
// the first; the codec layer's big-endian converter does that.
void convert(uint32_t in_bytes, const uint8_t *in, uint8_t *out, uint32_t samples) {
    if (in_bytes == 1) {
        for (uint32_t i = 0; i < samples; ++i) out[i] = static_cast<uint8_t>(in[i] ^ 0x80);
    } else {
        platform::pcm_be_to_s16(in, samples, in_bytes, out);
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
