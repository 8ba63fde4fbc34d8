// The plug-in's identity, and opening and closing a decoder instance.
#define QV_PLUGIN_EXPORTS
#include "aiff_instance.h"
#include "plugin_open.h"

namespace {
const char *const credit_text =
    "AIFF decoder for VYNOUT V0.47+2: big-endian PCM of 8, 16, 24 and 32 bits, sustain loops";
}

const char *VYN_STDCALL qv_credit(void) { return credit_text; }

uint32_t VYN_STDCALL qv_version(void) { return 0x2800; }

// Builds the instance through open_plugin_instance, whose callback runs open_aiff on it, so the
// open gives an instance only when open_aiff returns 1; the loop flag passes straight through, and
// INST and MARK are read only when it is nonzero.
qv_instance *VYN_STDCALL qv_open(qv_fileio *io, uint32_t loop, const char *path,
                                 uint32_t pcm_index, uint32_t) {
    return open_plugin_instance<qv_instance>(
        io, path, pcm_index, [=](qv_instance *inst) { return open_aiff(io, inst, loop) != 0; });
}

// The reader lives inside the instance's allocation, so it must be closed before the instance is
// freed; a null instance does nothing.
void VYN_STDCALL qv_close(qv_fileio *io, qv_instance *inst) {
    if (inst == nullptr) return;
    reader_close(io, &inst->reader);
    io->free(io, inst);
}
