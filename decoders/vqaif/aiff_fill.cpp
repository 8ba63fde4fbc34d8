// The refill: reads the next whole input frames (wrapping at the loop end);
// and handing them out, turned from big-endian samples of 1 to 4 bytes into
// 8-bit unsigned or 16-bit little-endian output straight into the caller's
// buffer. Lower bits are dropped: no rounding, dither or clipping.
#include <algorithm>
#include <cstring>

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

// Output bytes [at, at + count) of one sample: the sample converted on the side.
void convert_part(const qv_instance *inst, uint32_t sample, uint32_t at, uint32_t count,
                  uint8_t *dst) {
    uint8_t whole[2];
    convert(inst->in_bytes, inst->in_buf + sample * inst->in_bytes, whole, 1);
    std::memcpy(dst, whole + at, count);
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

    uint32_t got = reader_read_at(io, &inst->reader, inst->cursor, inst->in_buf, wanted);
    got -= got % frame_bytes;
    if (got == 0) return;
    inst->cursor += got;
    // Converted as it is handed out.
    inst->avail = got / frame_bytes * output_frame_bytes(inst);
}

void take_output(qv_instance *inst, uint8_t *dst, uint32_t bytes) {
    const uint32_t out_bytes = inst->format.bytes_per_sample;
    const uint32_t from = inst->consumed;
    inst->consumed += bytes;
    if (inst->consumed == inst->avail) inst->avail = inst->consumed = 0;
    uint32_t sample = from / out_bytes;
    // A request may end inside a 16-bit sample, so the next one may begin there.
    if (const uint32_t into = from % out_bytes; into != 0) {
        const uint32_t part = std::min(bytes, out_bytes - into);
        convert_part(inst, sample++, into, part, dst);
        dst += part;
        bytes -= part;
    }
    const uint32_t whole = bytes / out_bytes;
    convert(inst->in_bytes, inst->in_buf + sample * inst->in_bytes, dst, whole);
    if (const uint32_t rest = bytes % out_bytes; rest != 0) {
        convert_part(inst, sample + whole, 0, rest, dst + whole * out_bytes);
    }
}
