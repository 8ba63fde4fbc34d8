// The refill: reads the next whole input frames (wrapping at the loop end)
// and turns big-endian samples of 1 to 4 bytes into 8-bit unsigned or 16-bit
// little-endian output. Lower bits are dropped: no rounding, dither or clipping.
#include <algorithm>

#include "aiff_instance.h"

namespace {

// The sample with its most significant byte at the top of a signed 32-bit value.
template <uint32_t InBytes>
int32_t read_sample(const uint8_t *in) {
    uint32_t v = uint32_t{in[0]} << 24;
    if constexpr (InBytes >= 2) v |= uint32_t{in[1]} << 16;
    if constexpr (InBytes >= 3) v |= uint32_t{in[2]} << 8;
    if constexpr (InBytes >= 4) v |= in[3];
    return static_cast<int32_t>(v);
}

template <uint32_t InBytes>
void convert_samples(const uint8_t *in, uint8_t *out, uint32_t samples) {
    for (uint32_t i = 0; i < samples; ++i, in += InBytes) {
        const int32_t v = read_sample<InBytes>(in);
        if constexpr (InBytes == 1) {
            *out++ = static_cast<uint8_t>((v >> 24) + 128);
        } else {
            const int32_t sample = v >> 16;
            *out++ = static_cast<uint8_t>(sample);
            *out++ = static_cast<uint8_t>(sample >> 8);
        }
    }
}

void convert(uint32_t in_bytes, const uint8_t *in, uint8_t *out, uint32_t samples) {
    switch (in_bytes) {
    case 1: convert_samples<1>(in, out, samples); break;
    case 2: convert_samples<2>(in, out, samples); break;
    case 3: convert_samples<3>(in, out, samples); break;
    case 4: convert_samples<4>(in, out, samples); break;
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
