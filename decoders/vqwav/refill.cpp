// The refill: reads the next piece of the data chunk (wrapping at the loop
// end) and turns it into the output PCM in out_buf.
#include <algorithm>

#include "instance.h"
#include "pcm_convert.h"

using namespace platform;

namespace {

// Source bytes up to the loop end or the end point; a loop wraps here.
uint32_t bytes_left(qv_instance *inst) {
    if (inst->loop_begin < inst->loop_end) {
        if (inst->cursor >= inst->loop_end) inst->cursor = inst->loop_begin;
        return inst->loop_end - inst->cursor;
    }
    // A cursor beyond an end point set behind it reads nothing more.
    return inst->cursor < inst->end ? inst->end - inst->cursor : 0;
}

// The output of n source bytes (whole blocks); 0 when the codec predicts none.
uint32_t predicted_output(qv_instance *inst, uint32_t n) {
    if (is_linear(inst)) return n / inst->src.block_align * inst->out_format.block_align;
    uint32_t output = 0;
    return acmStreamSize(inst->acm_stream, n, &output, ACM_STREAMSIZEF_SOURCE) == MMSYSERR_NOERROR
               ? output
               : 0;
}

// 8 or 16-bit PCM whose frames are exactly the output frames.
bool is_straight_copy(const qv_instance *inst) {
    return inst->src.format_tag == wave_tag::pcm &&
           inst->src.bits_per_sample == inst->out_format.bits_per_sample &&
           inst->src.channels == inst->out_format.channels &&
           inst->src.block_align == inst->out_format.block_align;
}

void convert_linear(qv_instance *inst, uint32_t count, uint32_t predicted) {
    const uint32_t out_block = inst->out_format.block_align;
    const uint32_t frames = std::min(count / inst->src.block_align, predicted / out_block);
    const uint32_t sample_bytes = inst->src.bits_per_sample / 8u;
    const uint32_t channels = inst->out_format.channels;
    if (inst->src.format_tag == wave_tag::ieee_float) {
        float_to_s16(inst->in_buf, frames, inst->src.block_align, sample_bytes, channels,
                     inst->out_buf);
    } else if (inst->out_format.bits_per_sample == 8) {
        pcm8_to_u8(inst->in_buf, frames, inst->src.block_align, channels, inst->out_buf);
    } else {
        pcm_to_s16(inst->in_buf, frames, inst->src.block_align, sample_bytes, channels,
                   inst->out_buf);
    }
    inst->avail = frames * out_block;
}

void convert_compressed(qv_instance *inst, uint32_t count) {
    AcmStreamHeader header{};
    header.cb_struct = sizeof header;
    header.src = inst->in_buf;
    header.src_length = count;
    header.dst = inst->out_buf;
    header.dst_length = wave_buffer_bytes;
    if (acmStreamPrepareHeader(inst->acm_stream, &header, 0) != MMSYSERR_NOERROR) return;
    if (acmStreamConvert(inst->acm_stream, &header, 0) == MMSYSERR_NOERROR) {
        inst->avail = header.dst_length_used;
    }
    acmStreamUnprepareHeader(inst->acm_stream, &header, 0);
}

}  // namespace

void fill_output(qv_fileio *io, qv_instance *inst) {
    if (inst->avail != 0) return;
    const uint32_t block = inst->src.block_align;
    uint32_t n = bytes_left(inst);
    if (n > wave_buffer_bytes) n = wave_buffer_bytes;
    uint32_t predicted;
    for (;;) {
        n -= n % block;
        if (n == 0) return;
        predicted = predicted_output(inst, n);
        if (predicted == 0) return;
        if (predicted <= wave_buffer_bytes) break;
        n >>= 1;
    }
    reader_seek(io, &inst->reader, 0, inst->cursor);

    if (is_straight_copy(inst)) {
        uint32_t count = reader_read(io, &inst->reader, inst->out_buf, predicted);
        count -= count % inst->out_format.block_align;
        inst->cursor += count;
        inst->avail = count;
        return;
    }
    uint32_t count = reader_read(io, &inst->reader, inst->in_buf, n);
    count -= count % block;
    if (count == 0) return;
    inst->cursor += count;
    if (is_linear(inst)) {
        convert_linear(inst, count, predicted);
    } else {
        convert_compressed(inst, count);
    }
}
