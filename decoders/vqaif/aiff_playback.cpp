// Handing out the converted PCM, the end test, and the reading position, end
// point and loop range in sample frames.
#include <algorithm>

#define QV_PLUGIN_EXPORTS
#include "aiff_instance.h"

namespace {

// frame * bytes / frames without overflow, saturating at UINT64_MAX.
uint64_t scale(uint64_t frame, uint64_t bytes, uint64_t frames) {
    const uint64_t whole = frame / frames;
    const uint64_t rest = frame % frames;
    if (whole != 0 && bytes > UINT64_MAX / whole) return UINT64_MAX;
    const uint64_t high = whole * bytes;
    const uint64_t low = rest * bytes / frames;  // both below 2^32
    return high > UINT64_MAX - low ? UINT64_MAX : high + low;
}

uint64_t align_down(uint64_t bytes, uint64_t frame_bytes) {
    return bytes - bytes % frame_bytes;
}

uint64_t align_up(uint64_t bytes, uint64_t frame_bytes) {
    if (bytes > UINT64_MAX - frame_bytes) return UINT64_MAX;
    return (bytes + frame_bytes - 1) / frame_bytes * frame_bytes;
}

// Bytes from data_start to a frame, in proportion to the data's size. Only
// called with a length that is not 0.
uint64_t bytes_at(const qv_instance *inst, uint64_t frame) {
    return scale(frame, inst->data_bytes, inst->format.length);
}

// Bytes from data_start to a frame cut to the length, on a whole input frame.
uint32_t bytes_within(const qv_instance *inst, uint64_t frame) {
    const uint64_t cut = std::min<uint64_t>(frame, inst->format.length);
    return static_cast<uint32_t>(align_down(bytes_at(inst, cut), input_frame_bytes(inst)));
}

}  // namespace

uint32_t VYN_STDCALL qv_decode(qv_fileio *io, qv_instance *inst, void *buffer, uint32_t size) {
    if (inst == nullptr || buffer == nullptr || size == 0) return 0;
    auto *out = static_cast<uint8_t *>(buffer);
    uint32_t written = 0;
    // Every pass refills first, so a request that empties what was waiting
    // leaves the next block read and the reading position ahead.
    for (;;) {
        fill_output(io, inst);
        if (written == size || inst->avail == 0) break;
        const uint32_t piece = std::min(size - written, inst->avail - inst->consumed);
        take_output(inst, out + written, piece);
        written += piece;
    }
    return written;
}

uint32_t VYN_STDCALL qv_isend(qv_fileio *, qv_instance *inst) {
    if (inst == nullptr) return 1;
    if (inst->consumed != 0 || inst->avail != 0) return 0;
    if (inst->cursor < inst->end || loop_in_force(inst)) return 0;
    return 1;
}

// With a length or a data size of 0 the position functions have no scale:
// they report 0 and move nothing.
uint64_t VYN_STDCALL qv_getpos(qv_fileio *, qv_instance *inst) {
    if (inst == nullptr || inst->data_bytes == 0) return 0;
    return uint64_t{inst->cursor - inst->data_start} * inst->format.length / inst->data_bytes;
}

qv_status VYN_STDCALL qv_setpos(qv_fileio *, qv_instance *inst, uint64_t frame) {
    if (inst == nullptr) return qv_status_bad;
    if (inst->format.length == 0) return qv_status_done;
    inst->cursor = inst->data_start + bytes_within(inst, frame);
    return qv_status_done;
}

qv_status VYN_STDCALL qv_setend(qv_fileio *, qv_instance *inst, uint64_t frame) {
    if (inst == nullptr) return qv_status_bad;
    if (inst->format.length == 0) return qv_status_done;
    inst->end = inst->data_start + bytes_within(inst, frame == 0 ? inst->format.length : frame);
    return qv_status_done;
}

// Loop points are not cut to the length; the caller keeps them within it.
qv_status VYN_STDCALL qv_setloop(qv_fileio *, qv_instance *inst, uint64_t begin, uint64_t end) {
    if (inst == nullptr) return qv_status_bad;
    if (end == 0) {
        inst->loop_begin = 0;
        inst->loop_end = 0;
        return qv_status_done;
    }
    if (inst->format.length == 0) return qv_status_done;
    const uint64_t frame_bytes = input_frame_bytes(inst);
    const uint64_t begin_bytes = align_down(bytes_at(inst, begin), frame_bytes);
    const uint64_t end_bytes = align_up(bytes_at(inst, end), frame_bytes);
    if (begin_bytes >= end_bytes) return qv_status_bad;
    // Offsets are 32-bit; a loop beyond them cannot be placed.
    if (end_bytes > UINT32_MAX - inst->data_start) return qv_status_bad;
    inst->loop_begin = static_cast<uint32_t>(inst->data_start + begin_bytes);
    inst->loop_end = static_cast<uint32_t>(inst->data_start + end_bytes);
    return qv_status_done;
}
