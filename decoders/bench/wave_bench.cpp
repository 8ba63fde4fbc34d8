// qv_decode of the RIFF WAVE plug-in on three minutes of stereo audio at
// 44100 Hz in every format it decodes, through the in-memory file service,
// beside the external tools decoding the same files.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>

#include "external_tools.h"
#include "media_signal.h"
#include "plugin_benchmark.h"

using namespace bench;

namespace {

// One WAVE format to benchmark; tag and bits go into the fmt chunk as they stand.
struct WaveFormatCase {
    const char *label;
    uint16_t tag;   // 1 PCM, 3 float; 0 = encoded by sox from the 16-bit file
    uint16_t bits;
    const char *sox_encoding;
};

// The tag-0 entries are encoded from formats[1], which comes before them here and so is written
// first.
const WaveFormatCase formats[] = {
    {"wav PCM 8", 1, 8, nullptr},        {"wav PCM 16", 1, 16, nullptr},
    {"wav PCM 24", 1, 24, nullptr},      {"wav PCM 32", 1, 32, nullptr},
    {"wav float 32", 3, 32, nullptr},    {"wav float 64", 3, 64, nullptr},
    {"wav IMA ADPCM", 0, 0, "ima-adpcm"}, {"wav MS ADPCM", 0, 0, "ms-adpcm"},
    {"wav A-law", 0, 0, "a-law"},        {"wav mu-law", 0, 0, "u-law"},
};

// A long and a short file per format: "wav PCM 16" gives wav_PCM_16_long.wav and
// wav_PCM_16_short.wav.
std::string media_path(const WaveFormatCase &format, bool is_long) {
    std::string name = format.label;
    for (char &c : name) c = c == ' ' ? '_' : c;
    return media_dir() + "/" + name + (is_long ? "_long.wav" : "_short.wav");
}

// Little-endian, low byte first: the value 0x1234 in 2 bytes appends 0x34, then 0x12.
void put(std::string &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void write_linear(const std::string &path, uint16_t tag, uint16_t bits, double seconds) {
    // 180 seconds give 7,938,000 frames; 24-bit stereo has blocks of 6 bytes.
    const uint32_t frames = static_cast<uint32_t>(seconds * media_rate_hz);
    const uint32_t block = media_channels * bits / 8;
    std::string data;
    data.reserve(static_cast<size_t>(frames) * block);
    // Seeded by bit depth, so each file's noise is the same from run to run.
    std::mt19937 random(bits);
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < media_channels; ++c) {
            const double x = media_signal(f, c, random);
            if (tag == 3 && bits == 32) {
                const float v = static_cast<float>(x);
                data.append(reinterpret_cast<const char *>(&v), 4);
            } else if (tag == 3) {
                data.append(reinterpret_cast<const char *>(&x), 8);
            } else if (bits == 8) {
                // 8-bit WAVE is unsigned around 128: x = 0.5 gives 64 + 128 = 192.
                put(data, static_cast<uint32_t>(std::lround(x * 127) + 128), 1);
            } else {
                // Scaled by 2^(bits-1): at 16 bits, x = 0.5 gives 16384, put as its low two bytes.
                const auto v = static_cast<int64_t>(std::llround(x * std::ldexp(1.0, bits - 1)));
                put(data, static_cast<uint32_t>(v), bits / 8);
            }
        }
    }
    std::string file = "RIFF";
    // The RIFF size counts "WAVE" (4), the fmt chunk with its header (24) and the data chunk's
    // header (8), plus the samples.
    put(file, static_cast<uint32_t>(4 + 24 + 8 + data.size()), 4);
    file += "WAVEfmt ";
    put(file, 16, 4);
    put(file, tag, 2);
    put(file, media_channels, 2);
    put(file, media_rate_hz, 4);
    // Bytes per second: 44100 × 4 = 176400 at 16-bit stereo.
    put(file, media_rate_hz * block, 4);
    put(file, block, 2);
    put(file, bits, 2);
    file += "data";
    put(file, static_cast<uint32_t>(data.size()), 4);
    file += data;
    std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
}

// Writes every file once: PCM and float here, the compressed ones by sox.
void make_media() {
    // make_media is every benchmark's prepare step and runs before each one; call_once writes the
    // files only the first time.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const WaveFormatCase &format : formats) {
            for (bool is_long : {true, false}) {
                const double seconds = is_long ? long_seconds : short_seconds;
                if (format.tag != 0) {
                    write_linear(media_path(format, is_long), format.tag, format.bits, seconds);
                    continue;
                }
                const std::string source = media_path(formats[1], is_long);
                const std::string command = "sox '" + source + "' -e " + format.sox_encoding + " '" +
                                            media_path(format, is_long) + "' 2>/dev/null";
                // A failed sox stops the whole run.
                if (std::system(command.c_str()) != 0) std::abort();
            }
        }
    });
}

// Registered during static initialization, before main hands control to the benchmark library; the
// files are made only when a benchmark first runs.
const bool registered = [] {
    for (const WaveFormatCase &format : formats) {
        register_plugin_benchmark(format.label, "vqwav", media_path(format, true), long_seconds,
                                  make_media);
        register_tool_benchmarks(format.label, media_path(format, true), long_seconds,
                                 media_path(format, false), short_seconds, make_media);
    }
    // The copy reference is registered once, on the 16-bit file.
    register_copy_benchmark(formats[1].label, media_path(formats[1], true), long_seconds, make_media);
    return true;
}();

}  // namespace
