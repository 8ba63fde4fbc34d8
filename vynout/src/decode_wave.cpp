// Decoding to a RIFF WAVE file; built with the streams.
#include "slots.h"

uint32_t VYN_STDCALL decode_to_wave(vyn_instance *, const char *, const char *, uint32_t, uint32_t,
                                    uint32_t, const char *, vyn_lengthproc, vyn_progressproc) {
    return 1;
}
