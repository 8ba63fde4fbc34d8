// What the library's request and play benchmarks share: a folder for their
// files, a WAVE item of 16-bit stereo PCM at a constant level (every frame
// audible), the library instance they play it with, and their runs per tick.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "vynout.h"
#include "wave_files.h"

namespace bench {

constexpr uint32_t kWaveHeaderBytes = 44;
constexpr uint32_t kFrameBytes = 4;  // 16-bit stereo

// A folder for the run's files, removed at exit.
struct Folder {
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vyn-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// `seconds` of 16-bit stereo PCM at `rate_hz`, every sample 0x1010.
inline void write_item(const std::string &path, uint32_t rate_hz, uint32_t seconds) {
    const wavtest::Bytes data(size_t{seconds} * rate_hz * kFrameBytes, 0x10);
    soxtest::write_file(path, wavtest::pcm_file(2, 16, rate_hz, data));
}

struct Library {
    Library() : inst(vyn_const(nullptr, nullptr, nullptr)), api(*vyn_api_of(inst)) {}
    ~Library() { api.destroy(inst); }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    vyn_instance *inst;
    const vyn_api &api;
};

// Registers `run` (state, tick) as "NAME/tick_ms:T" for each tick, for
// `rounds` iterations whose times it sets itself, in milliseconds.
template <size_t N, typename Run>
void register_per_tick(const std::string &name, const uint32_t (&ticks)[N], int rounds, Run run) {
    for (const uint32_t tick : ticks) {
        benchmark::RegisterBenchmark((name + "/tick_ms:" + std::to_string(tick)).c_str(),
                                     [tick, run](benchmark::State &state) { run(state, tick); })
            ->Iterations(rounds)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace bench
