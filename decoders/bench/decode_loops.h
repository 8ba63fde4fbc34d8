// The two decode loops that the benchmark sets side by side, each reading a
// whole file from its start to its end: a plug-in's qv_decode in 64 KiB
// requests, as decode_to_wave makes them, through a file service over the
// real file; and libsndfile's sf_readf_short into 64 KiB, the tightest loop a
// program on that library can write. Both return the frames decoded, or -1
// when the file is refused.
#pragma once

#include <cstdint>

#include "qv_plugin_loader.h"

namespace bench {

constexpr uint32_t request_bytes = 65536;

int64_t decode_with_plugin(const QvPlugin &plugin, const char *path);

#ifdef VYN_HAVE_SNDFILE
int64_t read_with_sndfile(const char *path);
#endif

}  // namespace bench
