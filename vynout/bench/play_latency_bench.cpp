// Play -> first sample: the time from a Play call to the moment the first
// sample of the item reaches "Null Output" (its capture file, written as each
// period is mixed), for a stream and for a static sound of the same file, at
// the worker periods (ticks) 0, 20 and 100 ms. Each round plays both, in
// turn, after a stop, a wait until the device mixes silence again and a random
// pause, so that the Play call falls anywhere in the worker's period and the
// device's; the medians of 40 rounds are reported per tick. Run by hand on
// the build scripts/build.sh makes, never by ctest.
//   vynout_play_bench [--rounds=40] [benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_options.h"
#include "bench_support.h"

using benchoptions::median;
using benchoptions::take_number_flags;

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t ticks_ms[] = {0, 20, 100};
constexpr uint32_t rate_hz = 44100;
constexpr uint32_t buffer_ms = 200;  // the player's default buffer length
constexpr uint32_t wave_header_bytes = bench::kWaveHeaderBytes;
constexpr uint32_t frame_bytes = bench::kFrameBytes;  // the capture: 16-bit stereo
int rounds = 40;

struct TickResult {
    uint32_t tick_ms;
    double stream_ms;  // medians
    double static_ms;
};
std::vector<TickResult> results;

// The device's capture as it grows: what it has mixed since a given point.
class Capture {
public:
    explicit Capture(const std::string &path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Capture() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool usable() const { return fd_ >= 0; }

    // Marks everything mixed so far as seen.
    void skip_to_end() { seen_ = whole_frames_end(); }

    // Whether anything audible was mixed since the last look.
    bool audible_since() {
        const uint64_t end = whole_frames_end();
        bool audible = false;
        std::array<uint8_t, 4096> chunk;
        while (seen_ < end && !audible) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), end - seen_));
            const ssize_t got = ::pread(fd_, chunk.data(), want, static_cast<off_t>(seen_));
            if (got <= 0) break;
            audible = std::any_of(chunk.begin(), chunk.begin() + got, [](uint8_t b) { return b != 0; });
            seen_ += static_cast<uint64_t>(got);
        }
        return audible;
    }

private:
    uint64_t whole_frames_end() const {
        struct stat status {};
        if (fstat(fd_, &status) != 0 || status.st_size < wave_header_bytes) return wave_header_bytes;
        const auto size = static_cast<uint64_t>(status.st_size);
        return size - (size - wave_header_bytes) % frame_bytes;
    }
    int fd_;
    uint64_t seen_ = wave_header_bytes;
};

// The seconds from now until the capture shows the first audible frame mixed
// after it; negative when none comes within two seconds.
template <typename Play>
double play_to_first_sample(Capture &capture, Play play) {
    capture.skip_to_end();
    const Clock::time_point start = Clock::now();
    play();
    while (!capture.audible_since()) {
        if (Clock::now() - start > std::chrono::seconds(2)) return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// After a stop: waits until the device has mixed nothing audible for a while
// (a stream's stop is carried out by its worker, up to a tick later).
void wait_for_silence(Capture &capture, uint32_t tick_ms) {
    const auto quiet = std::chrono::milliseconds(tick_ms + 50);
    do {
        std::this_thread::sleep_for(quiet);
    } while (capture.audible_since());
}

void play_latency(benchmark::State &state, uint32_t tick_ms) {
    const bench::Folder folder;
    const std::string item = folder.path + "/item.wav";
    const std::string capture_path = folder.path + "/capture.wav";
    bench::write_item(item, rate_hz, 10);
    ::setenv("VYNOUT_CAPTURE", capture_path.c_str(), 1);
    bench::Library library;
    const vyn_api &api = library.api;
    if (api.device_open(library.inst, "Null Output", 2, 16, rate_hz, nullptr, 2) != VYN_OK) {
        return state.SkipWithError("Null Output did not open");
    }
    // The plug-in is found in the program's folder, as the player finds it.
    vyn_stream *stream = api.stream_create(library.inst, tick_ms);
    vyn_sound *sound = api.sound_load(library.inst, item.c_str(), "vqwav.so", 0, 0);
    Capture capture(capture_path);
    if (stream == nullptr || sound == nullptr || !capture.usable() ||
        api.stream_open(stream, item.c_str(), "vqwav.so", buffer_ms, 0, 0) != VYN_OK) {
        return state.SkipWithError("the stream or the sound did not open");
    }
    std::mt19937 random(tick_ms);
    std::uniform_int_distribution<uint32_t> pause_us(0, (tick_ms + 10) * 1000);
    std::vector<double> stream_ms, sound_ms;
    size_t round = 0;
    for (auto _ : state) {
        double taken[2] = {-1, -1};
        for (size_t k = 0; k < 2; ++k) {
            const size_t i = (round + k) % 2;  // each goes first in turn
            std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
            if (i == 0) {
                taken[i] = play_to_first_sample(capture, [&] { api.stream_play(stream); });
                api.stream_stop(stream);
            } else {
                taken[i] = play_to_first_sample(capture, [&] { api.sound_play(sound, 0); });
                api.sound_stop(sound);
            }
            wait_for_silence(capture, tick_ms);
        }
        ++round;
        if (taken[0] < 0 || taken[1] < 0) return state.SkipWithError("nothing was heard");
        state.SetIterationTime(taken[0]);
        stream_ms.push_back(taken[0] * 1e3);
        sound_ms.push_back(taken[1] * 1e3);
    }
    api.stream_destroy(stream);
    api.sound_release(sound);
    api.device_close(library.inst);
    const TickResult result{tick_ms, median(stream_ms), median(sound_ms)};
    results.push_back(result);
    state.counters["stream_ms"] = result.stream_ms;
    state.counters["static_ms"] = result.static_ms;
    state.counters["difference_ms"] = result.stream_ms - result.static_ms;
}

// The medians side by side; whether a stream's first sample comes within 2 ms
// of a static sound's at every tick.
void print_table() {
    std::printf("\nPlay -> first sample, median of %d plays (ms)\n", rounds);
    std::printf("%8s %10s %14s %12s\n", "tick ms", "stream", "static sound", "difference");
    bool within = !results.empty();
    for (const TickResult &r : results) {
        const double difference = r.stream_ms - r.static_ms;
        within = within && difference <= 2.0;
        std::printf("%8u %10.1f %14.1f %12.1f\n", r.tick_ms, r.stream_ms, r.static_ms, difference);
    }
    std::printf("a stream within 2 ms of a static sound at every tick: %s\n", within ? "yes" : "no");
}

}  // namespace

int main(int argc, char **argv) {
    if (!take_number_flags(&argc, argv, {{"--rounds", &rounds}})) {
        std::fprintf(stderr, "bad --rounds\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    bench::register_per_tick("play to first sample", ticks_ms, rounds, play_latency);
    benchmark::RunSpecifiedBenchmarks();
    print_table();
    benchmark::Shutdown();
    return 0;
}
