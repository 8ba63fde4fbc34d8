// qv_decode of the AIFF plug-in on three minutes of stereo audio at 44100 Hz
// in every sample width, through the in-memory file service, beside the
// external tools decoding the same files.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "external_tools.h"
#include "memory_fileio.h"
#include "qv_plugin.h"

namespace {

constexpr uint32_t rate_hz = 44100;
constexpr uint32_t channels = 2;
constexpr double long_seconds = 180;
constexpr double short_seconds = 1;

struct AiffWidth {
    const char *label;
    uint16_t bits;
};

const AiffWidth widths[] = {{"aiff PCM 8", 8}, {"aiff PCM 16", 16}, {"aiff PCM 24", 24},
                            {"aiff PCM 32", 32}};

std::string media_path(const AiffWidth &width, bool is_long) {
    return bench::media_dir() + "/aiff_" + std::to_string(width.bits) +
           (is_long ? "_long.aif" : "_short.aif");
}

void put_be(std::string &out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Two tones and some noise, at most half of full scale.
double signal(uint64_t frame, uint32_t channel, std::mt19937 &random) {
    const double t = static_cast<double>(frame) / rate_hz;
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    return 0.3 * std::sin(2 * M_PI * (220 + 110 * channel) * t) +
           0.15 * std::sin(2 * M_PI * 3520 * t) + noise(random);
}

void write_aiff(const std::string &path, uint16_t bits, double seconds) {
    const auto frames = static_cast<uint32_t>(seconds * rate_hz);
    std::string samples;
    samples.reserve(static_cast<size_t>(frames) * channels * bits / 8);
    std::mt19937 random(bits);
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
            const auto v = std::llround(signal(f, c, random) * std::ldexp(1.0, bits - 1));
            put_be(samples, static_cast<uint64_t>(v), bits / 8);
        }
    }
    std::string file = "FORM";
    put_be(file, 4 + 26 + 16 + samples.size(), 4);
    file += "AIFFCOMM";
    put_be(file, 18, 4);
    put_be(file, channels, 2);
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
    std::call_once(once, [] {
        for (const AiffWidth &width : widths) {
            write_aiff(media_path(width, true), width.bits, long_seconds);
            write_aiff(media_path(width, false), width.bits, short_seconds);
        }
    });
}

struct Vqaif {
    qv_open_fn open;
    qv_decode_fn decode;
    qv_close_fn close;
};

const Vqaif &vqaif() {
    static const Vqaif plugin = [] {
        void *module = dlopen(bench::plugin_path("vqaif.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) std::abort();
        return Vqaif{reinterpret_cast<qv_open_fn>(dlsym(module, "qv_open")),
                     reinterpret_cast<qv_decode_fn>(dlsym(module, "qv_decode")),
                     reinterpret_cast<qv_close_fn>(dlsym(module, "qv_close"))};
    }();
    return plugin;
}

// Decodes the whole file per iteration in slices of 64 KiB, as a decode to a
// file does.
void decode_with_plugin(benchmark::State &state, const AiffWidth &width) {
    make_media();
    const std::string path = media_path(width, true);
    MemoryFileIO files;
    if (!files.add_disk_file(path)) {
        state.SkipWithError("no media");
        return;
    }
    std::vector<uint8_t> buffer(65536);
    for (auto _ : state) {
        qv_instance *inst = vqaif().open(files.io(), 0, path.c_str(), 0, 0);
        if (inst == nullptr) {
            state.SkipWithError("the plug-in refused the file");
            break;
        }
        uint64_t bytes = 0;
        while (uint32_t got = vqaif().decode(files.io(), inst, buffer.data(), 65536)) bytes += got;
        benchmark::DoNotOptimize(bytes);
        vqaif().close(files.io(), inst);
    }
    state.counters[bench::rate_counter] = benchmark::Counter(
        long_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const bool registered = [] {
    for (const AiffWidth &width : widths) {
        benchmark::RegisterBenchmark(
            (std::string(width.label) + "/vqaif").c_str(),
            [&width](benchmark::State &state) { decode_with_plugin(state, width); })
            ->Unit(benchmark::kMillisecond);
        bench::register_tool_benchmarks(width.label, media_path(width, true), long_seconds,
                                        media_path(width, false), short_seconds, make_media);
    }
    return true;
}();

}  // namespace
