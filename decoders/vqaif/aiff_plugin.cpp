// The plug-in's identity, and opening and closing a decoder instance.
#include <cstring>
#include <new>

#define QV_PLUGIN_EXPORTS
#include "aiff_instance.h"

namespace {
const char *const credit_text =
    "AIFF decoder for VYNOUT V0.47+2: big-endian PCM of 8, 16, 24 and 32 bits, sustain loops";
}

const char *VYN_STDCALL qv_credit(void) { return credit_text; }

uint32_t VYN_STDCALL qv_version(void) { return 0x2800; }

qv_instance *VYN_STDCALL qv_open(qv_fileio *io, uint32_t loop, const char *path,
                                 uint32_t pcm_index, uint32_t) {
    if (pcm_index != 0) return nullptr;
    void *block = io->alloc(io, sizeof(qv_instance));
    if (block == nullptr) return nullptr;
    std::memset(block, 0, sizeof(qv_instance));
    auto *inst = new (block) qv_instance;
    if (!reader_open(io, &inst->reader, path, qv_open_read) || !open_aiff(io, inst, loop)) {
        qv_close(io, inst);
        return nullptr;
    }
    inst->info = inst->format;
    return inst;
}

void VYN_STDCALL qv_close(qv_fileio *io, qv_instance *inst) {
    if (inst == nullptr) return;
    reader_close(io, &inst->reader);
    io->free(io, inst);
}
