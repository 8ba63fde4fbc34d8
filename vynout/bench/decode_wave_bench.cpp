// What decode_to_wave adds to the decoder's own work, per MiB written: the
// whole call through the test plug-in into a file callback that discards the
// data, less the plug-in's decoding alone in the same 64 KiB slices; and one
// plain copy of the same bytes for scale.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "memory_fileio.h"
#include "system/module.h"
#include "test_media.h"
#include "vynout.h"

namespace {

constexpr uint32_t kSliceBytes = 65536;
constexpr int32_t kSinkHandle = 1 << 20;

// 16-bit stereo at 44100 Hz; `mib` MiB of data.
TestMedia media_of(int64_t mib) {
    TestMedia media;
    media.frames = static_cast<uint64_t>(mib) * 1024 * 1024 / 4;
    return media;
}

std::string media_file(const TestMedia &media) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "vynout_bench_item.test").string();
    write_test_media(path, media);
    return path;
}

// Reads real files; writes go nowhere.
struct SinkClient {
    static void *VYN_STDCALL alloc(void *, uint32_t size) { return std::malloc(size); }
    static void VYN_STDCALL release(void *, void *block) { std::free(block); }
    static int32_t VYN_STDCALL open(void *, const char *path, uint32_t mode) {
        if ((mode & qv_open_write) != 0) return kSinkHandle;
        return ::open(path, O_RDONLY | O_CLOEXEC);
    }
    static int32_t VYN_STDCALL invalid(void *) { return -1; }
    static int32_t VYN_STDCALL isinvalid(void *, int32_t handle) { return handle < 0; }
    static void VYN_STDCALL close(void *, int32_t handle) {
        if (handle != kSinkHandle && handle >= 0) ::close(handle);
    }
    static int64_t VYN_STDCALL seek(void *, int32_t handle, int64_t offset, uint32_t origin) {
        return handle == kSinkHandle ? offset : ::lseek(handle, offset, static_cast<int>(origin));
    }
    static int64_t VYN_STDCALL read(void *, int32_t handle, void *buffer, uint64_t size) {
        return ::read(handle, buffer, size);
    }
    static int64_t VYN_STDCALL write(void *, int32_t, const void *buffer, uint64_t size) {
        benchmark::DoNotOptimize(buffer);
        return static_cast<int64_t>(size);
    }
};

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The test plug-in's decoding alone, in the library's slices, from memory.
class DecoderAlone {
public:
    explicit DecoderAlone(const std::string &file) : file_(file), slice_(kSliceBytes) {
        io_.add_disk_file(file);
    }
    // Seconds spent opening, decoding data_bytes and closing; the plug-in is
    // loaded and unloaded outside the measured time.
    double run(uint64_t data_bytes) {
        platform::Module module = platform::module_load(test_plugin_path().c_str());
        const auto open = function<qv_open_fn>(module, "qv_open");
        const auto decode = function<qv_decode_fn>(module, "qv_decode");
        const auto close = function<qv_close_fn>(module, "qv_close");
        const Clock::time_point start = Clock::now();
        qv_instance *decoder = open(io_.io(), 1, file_.c_str(), 0, 0);
        for (uint64_t left = data_bytes; left != 0;) {
            const auto want = static_cast<uint32_t>(left < kSliceBytes ? left : kSliceBytes);
            left -= decode(io_.io(), decoder, slice_.data(), want);
            benchmark::DoNotOptimize(slice_.data());
        }
        close(io_.io(), decoder);
        const double spent = seconds_since(start);
        platform::module_free(module);
        return spent;
    }

private:
    template <typename Fn>
    static Fn function(platform::Module module, const char *name) {
        return reinterpret_cast<Fn>(platform::module_symbol(module, name));
    }
    std::string file_;
    MemoryFileIO io_;
    std::vector<uint8_t> slice_;
};

// The decoder's cost varies far more from run to run than the library's
// share, so each iteration times the whole call and the decoder alone back to
// back; the counter reports the difference per MiB written.
void BM_DecodeToWave(benchmark::State &state) {
    const TestMedia media = media_of(state.range(0));
    const uint64_t data_bytes = media.frames * 4;
    const std::string file = media_file(media);
    const std::string plugin = test_plugin_path();
    const vyn_utl record{SinkClient::alloc, SinkClient::release, SinkClient::open,
                         SinkClient::invalid, SinkClient::isinvalid, SinkClient::close,
                         SinkClient::seek, SinkClient::read, SinkClient::write};
    vyn_instance *inst = vyn_const_utl(nullptr, &record, sizeof record);
    const vyn_api &api = *vyn_api_of(inst);
    DecoderAlone alone(file);
    double library_seconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (api.decode_to_wave(inst, file.c_str(), plugin.c_str(), 0, 0, 1, "sink", nullptr,
                               nullptr) != 0)
            state.SkipWithError("decode_to_wave failed");
        const double whole = seconds_since(start);
        state.SetIterationTime(whole);
        library_seconds += whole - alone.run(data_bytes);
    }
    api.destroy(inst);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data_bytes));
    const double mib = static_cast<double>(state.iterations()) * state.range(0);
    state.counters["library_us_per_MiB"] = library_seconds / mib * 1e6;
}

// The load and unload of the plug-in that every call makes, apart.
void BM_PluginLoad(benchmark::State &state) {
    const std::string plugin = test_plugin_path();
    for (auto _ : state) platform::module_free(platform::module_load(plugin.c_str()));
}

// One plain copy of the same bytes in the same slices, for scale.
void BM_OneCopy(benchmark::State &state) {
    const auto data_bytes = static_cast<uint64_t>(state.range(0)) * 1024 * 1024;
    std::vector<uint8_t> from(kSliceBytes, 0x5A), to(kSliceBytes);
    for (auto _ : state) {
        for (uint64_t left = data_bytes; left != 0; left -= kSliceBytes) {
            std::memcpy(to.data(), from.data(), kSliceBytes);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data_bytes));
}

BENCHMARK(BM_DecodeToWave)->Arg(1)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluginLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneCopy)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
