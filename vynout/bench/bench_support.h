// What the library's request and play benchmarks share: a folder for their
// files, a WAVE item of 16-bit stereo PCM at a constant level (every frame
// audible), the library instance they play it with, and their runs per tick.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "vynout.h"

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
    const uint32_t data_bytes = seconds * rate_hz * kFrameBytes;
    std::vector<uint8_t> file(kWaveHeaderBytes + data_bytes, 0x10);
    auto put = [&file](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    std::memcpy(&file[0], "RIFF", 4);
    put(4, 36 + data_bytes, 4);
    std::memcpy(&file[8], "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 2, 2);
    put(24, rate_hz, 4);
    put(28, rate_hz * kFrameBytes, 4);
    put(32, kFrameBytes, 2);
    put(34, 16, 2);
    std::memcpy(&file[36], "data", 4);
    put(40, data_bytes, 4);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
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
