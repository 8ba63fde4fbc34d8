// Shared by the decoder benchmarks: the external decoders (sox, ffmpeg,
// sndfile-convert) timed on the same files, a folder for benchmark media, and
// the naming that the summary at the end of a run reads.
//
// Benchmarks are named "<format>/<decoder>": the plug-in's own benchmark uses
// the plug-in's name, the external tools their own names, and a reference
// "page cache copy". Each reports the counter "audio_s_per_cpu_s".
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

constexpr const char *rate_counter = "audio_s_per_cpu_s";
constexpr const char *copy_decoder = "page cache copy";

struct ExternalTool {
    std::string name;
    // How often one run decodes the long file: a tool whose start-up costs far
    // more than its decoding decodes it several times over, so that the
    // decoding stands out from the start-up's noise.
    int repeats;
    // The command that decodes input, repeats times over, to 16-bit raw PCM,
    // thrown away.
    std::vector<std::string> (*command)(const std::string &input, int repeats);
};

// The installed ones of sox, ffmpeg and sndfile-convert.
const std::vector<ExternalTool> &external_tools();
bool is_external_tool(const std::string &decoder);

// Runs a command to its end; the CPU time (user and system) it took, or a
// negative value when it could not run or failed.
double command_cpu_seconds(const std::vector<std::string> &argv);

// Makes the media files a benchmark needs; called before it runs, every time.
using Prepare = std::function<void()>;

// Registers "<format>/<tool>" for every installed tool: decoding long_file
// (the tool's repeats times over), less the start-up cost measured on
// short_file (one second of audio, once), as seconds of audio per CPU second;
// each of the two is the least of several runs.
void register_tool_benchmarks(const std::string &format, const std::string &long_file,
                              double long_seconds, const std::string &short_file,
                              double short_seconds, Prepare prepare);

// Registers "<format>/page cache copy": reading the file from the page cache
// into a buffer, as seconds of audio per CPU second, in 5 repetitions (the
// summary takes the best; benchmarks of decoders do the same).
void register_copy_benchmark(const std::string &format, const std::string &file,
                             double seconds, Prepare prepare);

// A folder for the run's media, removed at exit.
const std::string &media_dir();

}  // namespace bench
