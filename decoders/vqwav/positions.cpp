// Reading position, end point and loop range, in frames of the item. Frames
// map to data bytes in proportion (exact for PCM and float, an estimate for
// compressed data); a change takes effect at the next refill, and the output
// already waiting is still handed out first.
#include <algorithm>

#include "instance.h"

namespace {

// Data bytes of a frame, not yet aligned; 0 for an empty item.
uint64_t frame_bytes(const qv_instance *inst, uint64_t frame) {
    if (inst->format.length == 0) return 0;
    return frame * inst->data_bytes / inst->format.length;
}

uint64_t round_down(uint64_t bytes, uint32_t block) { return bytes - bytes % block; }

uint64_t round_up(uint64_t bytes, uint32_t block) { return round_down(bytes + block - 1, block); }

qv_status done_status(const qv_instance *inst) {
    return is_linear(inst) ? qv_status_done : qv_status_approximate;
}

bool usable(const qv_instance *inst) { return inst != nullptr && inst->src_format != nullptr; }

}  // namespace

uint64_t VYN_STDCALL qv_getpos(qv_fileio *, qv_instance *inst) {
    if (inst == nullptr || inst->data_bytes == 0) return 0;
    return static_cast<uint64_t>(inst->cursor - inst->data_start) * inst->format.length /
           inst->data_bytes;
}

qv_status VYN_STDCALL qv_setpos(qv_fileio *, qv_instance *inst, uint64_t frame) {
    if (!usable(inst)) return qv_status_bad;
    frame = std::min<uint64_t>(frame, inst->format.length);
    const uint64_t bytes = round_down(frame_bytes(inst, frame), inst->src.block_align);
    inst->cursor = static_cast<uint32_t>(inst->data_start + bytes);
    return done_status(inst);
}

qv_status VYN_STDCALL qv_setend(qv_fileio *, qv_instance *inst, uint64_t frame) {
    if (!usable(inst)) return qv_status_bad;
    // An item that reports no length ("fact" 0) has no frames to map: every
    // end point, 0 included, is the end of its data, as the open left it.
    if (inst->format.length == 0) {
        inst->end = inst->data_start + inst->data_bytes;
        return done_status(inst);
    }
    if (frame == 0 || frame > inst->format.length) frame = inst->format.length;
    const uint64_t bytes = round_down(frame_bytes(inst, frame), inst->src.block_align);
    inst->end = static_cast<uint32_t>(inst->data_start + bytes);
    return done_status(inst);
}

qv_status VYN_STDCALL qv_setloop(qv_fileio *, qv_instance *inst, uint64_t begin, uint64_t end) {
    if (!usable(inst)) return qv_status_bad;
    if (end == 0) {
        inst->loop_begin = inst->loop_end = 0;
        return qv_status_done;
    }
    // A loop stays within the whole blocks of the data: a range beyond them
    // would read what follows the data chunk, or stall on the end of the file.
    const uint32_t block = inst->src.block_align;
    const uint64_t whole_data = round_down(inst->data_bytes, block);
    const uint64_t length = inst->format.length;
    const uint64_t begin_bytes = round_down(frame_bytes(inst, std::min(begin, length)), block);
    const uint64_t end_bytes =
        std::min(round_up(frame_bytes(inst, std::min(end, length)), block), whole_data);
    if (begin_bytes >= end_bytes) return qv_status_bad;
    inst->loop_begin = static_cast<uint32_t>(inst->data_start + begin_bytes);
    inst->loop_end = static_cast<uint32_t>(inst->data_start + end_bytes);
    return done_status(inst);
}
