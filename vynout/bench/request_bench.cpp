// Stream requests through "Null Output":
// - calls per second: eight client threads, each with a stream of its own
//   that plays a long item (tick 20, 200 ms blocks), call stream_play,
//   stream_volume, stream_stop and stream_pan in a loop;
// - request to done: the time from stream_request_open until stream_is_open
//   reports the item open, and from stream_request_close until it reports it
//   closed, at worker periods (ticks) of 0, 20 and 1000 ms; the medians of
//   the rounds are printed.
// Run by hand on the build scripts/build.sh makes, never by ctest.
//   vynout_request_bench [--rounds=20] [benchmark flags]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_options.h"
#include "bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kRateHz = 44100;
constexpr uint32_t kBufferMs = 200;  // the player's default buffer length
constexpr uint32_t kPlayerTickMs = 20;
constexpr int kClientThreads = 8;
constexpr uint32_t kCallsPerRound = 4;
constexpr uint32_t kTicksMs[] = {0, 20, 1000};
int rounds = 20;

// One instance on "Null Output" with a playing stream per client thread.
struct Clients {
    bench::Folder folder;
    std::string item = folder.path + "/item.wav";
    bench::Library library;
    std::vector<vyn_stream *> streams;

    bool open() {
        bench::write_item(item, kRateHz, 60);
        const vyn_api &api = library.api;
        if (api.device_open(library.inst, "Null Output", 2, 16, kRateHz, nullptr, 2) != VYN_OK)
            return false;
        for (int i = 0; i < kClientThreads; ++i) {
            vyn_stream *stream = api.stream_create(library.inst, kPlayerTickMs);
            if (stream == nullptr) return false;
            streams.push_back(stream);
            if (api.stream_open(stream, item.c_str(), "vqwav.so", kBufferMs, 0, 0) != VYN_OK)
                return false;
            api.stream_play(stream);
        }
        return true;
    }
};
std::unique_ptr<Clients> clients;

void request_calls(benchmark::State &state) {
    if (state.thread_index() == 0) {
        clients = std::make_unique<Clients>();
        if (!clients->open()) state.SkipWithError("the device or a stream did not open");
    }
    // The loop starts once every thread is here, so the streams are made,
    // or as many as could be before thread 0 gave up.
    const auto index = static_cast<size_t>(state.thread_index());
    for (auto _ : state) {
        if (index >= clients->streams.size()) {
            state.SkipWithError("no stream for this thread");
            break;
        }
        vyn_stream *stream = clients->streams[index];
        const vyn_api &api = clients->library.api;
        api.stream_play(stream);
        api.stream_volume(stream, 0x3000);
        api.stream_stop(stream);
        api.stream_pan(stream, 0x1000);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCallsPerRound);
    if (state.thread_index() == 0) clients.reset();
}

struct TickResult {
    uint32_t tick_ms;
    double open_ms, close_ms;  // medians
};
std::vector<TickResult> results;

// Seconds from now until `done` holds, after `request`.
template <typename Request, typename Done>
double until_done(Request request, Done done) {
    const Clock::time_point start = Clock::now();
    request();
    while (!done()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void request_to_done(benchmark::State &state, uint32_t tick_ms) {
    const bench::Folder folder;
    const std::string item = folder.path + "/item.wav";
    bench::write_item(item, kRateHz, 10);
    bench::Library library;
    const vyn_api &api = library.api;
    if (api.device_open(library.inst, "Null Output", 2, 16, kRateHz, nullptr, 2) != VYN_OK)
        return state.SkipWithError("Null Output did not open");
    vyn_stream *stream = api.stream_create(library.inst, tick_ms);
    if (stream == nullptr) return state.SkipWithError("no stream");
    std::vector<double> open_ms, close_ms;
    for (auto _ : state) {
        const double opened = until_done(
            [&] { api.stream_request_open(stream, item.c_str(), "vqwav.so", kBufferMs, 0, 0); },
            [&] { return api.stream_is_open(stream) == 1; });
        const double closed = until_done([&] { api.stream_request_close(stream); },
                                         [&] { return api.stream_is_open(stream) == 0; });
        state.SetIterationTime(opened + closed);
        open_ms.push_back(opened * 1e3);
        close_ms.push_back(closed * 1e3);
    }
    api.stream_destroy(stream);
    const TickResult result{tick_ms, benchoptions::median(open_ms), benchoptions::median(close_ms)};
    results.push_back(result);
    state.counters["open_ms"] = result.open_ms;
    state.counters["close_ms"] = result.close_ms;
}

void print_table() {
    std::printf("\nRequest to done, median of %d requests (ms)\n", rounds);
    std::printf("%8s %10s %10s\n", "tick ms", "open", "close");
    for (const TickResult &r : results)
        std::printf("%8u %10.1f %10.1f\n", r.tick_ms, r.open_ms, r.close_ms);
}

}  // namespace

int main(int argc, char **argv) {
    if (!benchoptions::take_number_flags(&argc, argv, {{"--rounds", &rounds}})) {
        std::fprintf(stderr, "bad --rounds\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RegisterBenchmark("request calls", request_calls)
        ->Threads(kClientThreads)
        ->UseRealTime()
        ->MinTime(3);
    bench::register_per_tick("request to done", kTicksMs, rounds, request_to_done);
    benchmark::RunSpecifiedBenchmarks();
    print_table();
    benchmark::Shutdown();
    return 0;
}
