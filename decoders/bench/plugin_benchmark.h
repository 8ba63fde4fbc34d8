// The benchmark of a decoder plug-in, named "<format>/<plug-in>" beside the
// external tools' benchmarks of the same files.
#pragma once

#include <string>

#include "external_tools.h"

namespace bench {

// Registers "<format>/<plugin>": <plugin>.so from the build's bin folder
// decoding file (seconds of audio) whole per iteration through the in-memory
// file service, in requests of 64 KiB as a decode to a file makes them; as
// seconds of audio per CPU second, in 5 repetitions (the summary takes the best).
void register_plugin_benchmark(const std::string &format, const std::string &plugin,
                               const std::string &file, double seconds, Prepare prepare);

}  // namespace bench
