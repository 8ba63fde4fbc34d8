// qv_decode of the AIFF plug-in on three minutes of stereo audio at 44100 Hz
// in every sample width, through the in-memory file service, beside the
// external tools decoding the same files.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <random>
#include <string>

#include "external_tools.h"
#include "media_signal.h"
#include "plugin_benchmark.h"

using namespace bench;

namespace {

// Pairs a benchmark label with a sample width in bits; bits / 8 is the byte count written per
// sample, so widths must be multiples of 8.
struct AiffWidth {
    const char *label;
    uint16_t bits;
};

const AiffWidth widths[] = {{"aiff PCM 8", 8}, {"aiff PCM 16", 16}, {"aiff PCM 24", 24},
                            {"aiff PCM 32", 32}};

// The long file is the one timed; the short one is what register_tool_benchmarks subtracts as
// start-up cost. Width 16 gives aiff_16_long.aif and aiff_16_short.aif.
std::string media_path(const AiffWidth &width, bool is_long) {
    return media_dir() + "/aiff_" + std::to_string(width.bits) +
           (is_long ? "_long.aif" : "_short.aif");
}

// Appends the low `bytes` bytes of value, most significant first; a negative sample cast to
// uint64_t keeps its two's-complement low bytes, so 16-bit -1 becomes FF FF.
void put_be(std::string &out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void write_aiff(const std::string &path, uint16_t bits, double seconds) {
    const auto frames = static_cast<uint32_t>(seconds * media_rate_hz);
    std::string samples;
    samples.reserve(static_cast<size_t>(frames) * media_channels * bits / 8);
    std::mt19937 random(bits);
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < media_channels; ++c) {
            // Scales the signal by 2^(bits-1): 32768 for 16 bits, 128 for 8.
            const auto v = std::llround(media_signal(f, c, random) * std::ldexp(1.0, bits - 1));
            put_be(samples, static_cast<uint64_t>(v), bits / 8);
        }
    }
    std::string file = "FORM";
    // The FORM size counts everything after it: 4 for the AIFF tag, 26 for COMM (8 of header, 18
    // of data), 16 for the SSND header with its offset and block size, then the samples.
    put_be(file, 4 + 26 + 16 + samples.size(), 4);
    file += "AIFFCOMM";
    put_be(file, 18, 4);
    put_be(file, media_channels, 2);
    put_be(file, frames, 4);
    put_be(file, bits, 2);
    put_be(file, 0x400E, 2);  // 44100 Hz as an 80-bit extended number
    put_be(file, 0xAC44000000000000u, 8);
    file += "SSND";
    put_be(file, 8 + samples.size(), 4);
    put_be(file, 0, 8);  // offset and block size
    file += samples;
    std::ofstream(path, std::ios::binary)
        .write(file.data(), static_cast<std::streamsize>(file.size()));
}

void make_media() {
    static std::once_flag once;
    // Every benchmark registered below gets this as its prepare step; call_once writes the eight
    // files (four widths, long and short) only on the first call.
    std::call_once(once, [] {
        for (const AiffWidth &width : widths) {
            write_aiff(media_path(width, true), width.bits, long_seconds);
            write_aiff(media_path(width, false), width.bits, short_seconds);
        }
    });
}

// Runs during static initialization, so the benchmarks exist before main runs them, while the
// media waits for make_media.
const bool registered = [] {
    for (const AiffWidth &width : widths) {
        register_plugin_benchmark(width.label, "vqaif", media_path(width, true), long_seconds,
                                  make_media);
        register_tool_benchmarks(width.label, media_path(width, true), long_seconds,
                                 media_path(width, false), short_seconds, make_media);
    }
    return true;
}();

}  // namespace
