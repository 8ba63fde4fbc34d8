/*
 * Registers a benchmark that times a decoder plug-in loaded from the build's plug-in folder. Each
 * iteration opens one media file, decodes it to the end and closes it. The benchmark reports
 * seconds of audio per CPU second.
 */
#include "plugin_benchmark.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "memory_fileio.h"
#include "qv_plugin_loader.h"

namespace bench {
namespace {

constexpr uint32_t request_bytes = 65536;

void decode_whole_file(benchmark::State &state, const std::string &plugin_name,
                       const std::string &file, double seconds) {
    const std::string plugin_file = std::string(VYN_PLUGIN_DIR) + "/" + plugin_name + ".so";
    const QvPlugin plugin = load_qv_plugin(plugin_file.c_str(), QvExports::absent_ones_null);
    MemoryFileIO files;
    if (!files.add_disk_file(file)) {
        state.SkipWithError("no media");
        return;
    }
    std::vector<uint8_t> buffer(request_bytes);
    for (auto _ : state) {
        // A fresh instance each iteration, so opening and header parsing count in the time.
        qv_instance *inst = plugin.open(files.io(), 0, file.c_str(), 0, 0);
        if (inst == nullptr) {
            state.SkipWithError("the plug-in refused the file");
            break;
        }
        uint64_t bytes = 0;
        // Decoding ends when a call gives 0 bytes.
        while (uint32_t got = plugin.decode(files.io(), inst, buffer.data(), request_bytes)) {
            bytes += got;
        }
        benchmark::DoNotOptimize(bytes);
        plugin.close(files.io(), inst);
    }
    // kIsRate divides by the measured CPU time: 10 iterations of 180 seconds in 2 CPU seconds give
    // 900.
    state.counters[rate_counter] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

void register_plugin_benchmark(const std::string &format, const std::string &plugin,
                               const std::string &file, double seconds, Prepare prepare) {
    benchmark::RegisterBenchmark((format + "/" + plugin).c_str(),
                                 [=](benchmark::State &state) {
                                     // Called each time the benchmark runs, before any file is
                                     // loaded.
                                     prepare();
                                     decode_whole_file(state, plugin, file, seconds);
                                 })
        ->Repetitions(5)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
