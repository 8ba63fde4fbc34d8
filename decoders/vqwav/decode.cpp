// Handing out decoded PCM, and the end test.
#include "instance.h"

uint32_t VYN_STDCALL qv_decode(qv_fileio *io, qv_instance *inst, void *buffer, uint32_t size) {
    if (inst == nullptr || !inst->reader.is_open || inst->src_format == nullptr ||
        buffer == nullptr || size == 0) {
        return 0;
    }
    auto *out = static_cast<uint8_t *>(buffer);
    uint32_t wanted = size - size % inst->out_format.block_align;
    Handout handout(io, inst, out);
    // Every pass refills first, also the one that finds the request met, so
    // that the reading position stays a refill ahead of what was handed out.
    for (;;) {
        fill_output(io, inst);
        if (wanted == 0 || inst->avail == 0) break;
        const uint32_t taken = handout.take(wanted);
        if (taken == 0) break;  // a failed read or decode yields nothing more
        wanted -= taken;
    }
    return handout.finish();
}

uint32_t VYN_STDCALL qv_isend(qv_fileio *, qv_instance *inst) {
    if (inst == nullptr || inst->src_format == nullptr) return 1;
    if (inst->avail != 0 || inst->loop_begin < inst->loop_end) return 0;
    // A tail shorter than one source block is never read: the end counts as
    // reached before it.
    const uint32_t block = inst->src.block_align;
    return inst->cursor >= inst->end || inst->end - inst->cursor < block ? 1 : 0;
}
