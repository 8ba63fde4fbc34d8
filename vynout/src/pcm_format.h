// The PCM format the library accepts from a decoder, the same for streams,
// static sounds and decoding to a file.
#pragma once

#include "qv_plugin.h"

inline bool pcm_format_ok(const qv_info &info) {
    return (info.channels == 1 || info.channels == 2) &&
           (info.bytes_per_sample == 1 || info.bytes_per_sample == 2) && info.rate >= 100 &&
           info.rate <= 100000;
}
