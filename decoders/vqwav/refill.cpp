// The refill: takes the next piece of the data chunk (wrapping at the loop
// end), and hands its output PCM out.
#include <algorithm>
#include <cstring>

#include "instance.h"
#include "pcm_convert.h"

using namespace platform;

namespace {

// The longest read of a straight copy: a request as large as a whole static
// sound still reaches the file service in reads of a bounded size.
constexpr uint32_t max_read_bytes = 1u << 20;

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

// Converts the waiting PCM or float frames from `first` on, straight into dst.
void convert_linear(const qv_instance *inst, uint32_t first, uint32_t frames, uint8_t *dst) {
    const uint32_t block = inst->src.block_align;
    const uint8_t *src = inst->in_buf + first * block;
    const uint32_t sample_bytes = inst->src.bits_per_sample / 8u;
    const uint32_t channels = inst->out_format.channels;
    if (inst->src.format_tag == wave_tag::ieee_float) {
        float_to_s16(src, frames, block, sample_bytes, channels, dst);
    } else if (inst->out_format.bits_per_sample == 8) {
        pcm8_to_u8(src, frames, block, channels, dst);
    } else {
        pcm_to_s16(src, frames, block, sample_bytes, channels, dst);
    }
}

// Decodes the compressed bytes waiting in in_buf into dst (room for
// dst_bytes); the bytes of PCM it made, 0 when the codec failed.
uint32_t decode_compressed(qv_instance *inst, uint8_t *dst, uint32_t dst_bytes) {
    AcmStreamHeader header{};
    header.cb_struct = sizeof header;
    header.src = inst->in_buf;
    header.src_length = inst->encoded_bytes;
    header.dst = dst;
    header.dst_length = dst_bytes;
    if (acmStreamPrepareHeader(inst->acm_stream, &header, 0) != MMSYSERR_NOERROR) return 0;
    uint32_t made = 0;
    if (acmStreamConvert(inst->acm_stream, &header, 0) == MMSYSERR_NOERROR) {
        made = std::min(header.dst_length_used, dst_bytes);
    }
    acmStreamUnprepareHeader(inst->acm_stream, &header, 0);
    return made;
}

}  // namespace

void fill_output(qv_fileio *io, qv_instance *inst) {
    if (inst->avail != 0) return;
    const uint32_t block = inst->src.block_align;
    uint32_t n = bytes_left(inst);
    if (n > wave_buffer_bytes) n = wave_buffer_bytes;
    if (is_straight_copy(inst)) {
        // The output is the file's bytes, as many as the source's: they are
        // read as they are handed out, straight into the caller's buffer. A
        // read that the reader would refuse yields nothing, now as it would
        // then.
        n -= n % block;
        if (n == 0 || reader_refuses(&inst->reader, inst->cursor, n)) return;
        inst->waiting = WaitingOutput::file;
        inst->waiting_at = inst->cursor;
        inst->cursor += n;
        inst->avail = n;
        return;
    }
    uint32_t predicted;
    for (;;) {
        n -= n % block;
        if (n == 0) return;
        predicted = predicted_output(inst, n);
        if (predicted == 0) return;
        if (predicted <= wave_buffer_bytes) break;
        n >>= 1;
    }

    uint32_t count = reader_read_at(io, &inst->reader, inst->cursor, inst->in_buf, n);
    count -= count % block;
    if (count == 0) return;
    inst->cursor += count;
    // Converted or decoded as it is handed out.
    if (is_linear(inst)) {
        const uint32_t out_block = inst->out_format.block_align;
        inst->avail = std::min(count / block, predicted / out_block) * out_block;
        inst->waiting = WaitingOutput::in_buf;
    } else {
        inst->avail = count == n ? predicted : predicted_output(inst, count);
        inst->waiting = WaitingOutput::encoded;
        inst->encoded_bytes = count;
    }
}

uint32_t Handout::take(uint32_t wanted) {
    qv_instance *inst = inst_;
    if (inst->waiting == WaitingOutput::encoded) {
        // Nothing of the block is handed out yet: where all its PCM fits, it
        // is decoded straight into the caller's buffer, else into out_buf.
        if (wanted >= inst->avail) {
            const uint32_t made = decode_compressed(inst, dst_ + handed_, inst->avail);
            handed_ += made;
            inst->consumed = inst->avail = 0;
            return made;
        }
        inst->avail = decode_compressed(inst, inst->out_buf, wave_buffer_bytes);
        inst->waiting = WaitingOutput::out_buf;
        if (inst->avail == 0) return 0;
    }
    const uint32_t bytes = std::min(wanted, inst->avail - inst->consumed);
    switch (inst->waiting) {
    case WaitingOutput::out_buf:
        std::memcpy(dst_ + handed_, inst->out_buf + inst->consumed, bytes);
        break;
    case WaitingOutput::in_buf: {
        const uint32_t out_block = inst->out_format.block_align;
        convert_linear(inst, inst->consumed / out_block, bytes / out_block, dst_ + handed_);
        break;
    }
    case WaitingOutput::file: {
        const uint32_t at = inst->waiting_at + inst->consumed;
        const bool joins = pending_at_ + pending_bytes_ == at &&
                           pending_bytes_ + bytes <= max_read_bytes;
        if (pending_bytes_ != 0 && !joins && !read_pending()) return 0;
        if (pending_bytes_ == 0) pending_at_ = at;
        pending_bytes_ += bytes;
        break;
    }
    case WaitingOutput::encoded:
        break;  // decoded above
    }
    handed_ += bytes;
    inst->consumed += bytes;
    if (inst->consumed == inst->avail) inst->consumed = inst->avail = 0;
    return bytes;
}

bool Handout::read_pending() {
    const uint32_t start = handed_ - pending_bytes_;
    const uint32_t got =
        reader_read_at(io_, &inst_->reader, pending_at_, dst_ + start, pending_bytes_);
    const bool whole = got == pending_bytes_;
    pending_bytes_ = 0;
    if (whole) return true;
    // The whole frames read are handed out. What was waiting behind them is
    // given up, and the next refill reads on from the first byte not handed
    // out, so the reading position tells what came.
    const uint32_t out_block = inst_->out_format.block_align;
    const uint32_t kept = got - got % out_block;
    handed_ = start + kept;
    inst_->cursor = pending_at_ + kept;
    inst_->consumed = inst_->avail = 0;
    return false;
}

uint32_t Handout::finish() {
    if (pending_bytes_ != 0) read_pending();
    return handed_;
}
