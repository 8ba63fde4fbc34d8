// Many streams for the CPU of one thread: the whole process of a program
// that plays N library streams of a 44.1 kHz 16-bit stereo file on
// "Null Output" at 48 kHz (vyn_play_streams) against one thread doing the same
// job the usual way, on libsndfile and libsamplerate's linear converter
// (vyn_mix_streams), for 1, 8, 32 and 64 streams. Every round runs each
// contender once, in its own process, in turn; each measures its CPU (user +
// system) over --seconds of play. The table gives the medians of the per-round
// CPU ratios with their range, and the stream workers' wake-ups per second per
// stream; the last line says whether the goal is met (exit code 1 when not).
// Run by hand on the build scripts/build.sh makes, never by ctest.
//   vynout_streams_bench [--seconds=15] [--rounds=3] [benchmark flags]
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "bench_options.h"
#include "contender.h"
#include "sox_tools.h"
#include "wave_files.h"

using namespace streambench;
using benchoptions::median;
using benchoptions::take_number_flags;

extern char **environ;

namespace {

struct Settings {
    int seconds = 15;
    int rounds = 3;
};
Settings settings;

constexpr uint32_t stream_counts[] = {1, 8, 32, 64};
// The goal: at most the peer's CPU at these counts, and a stream's worker
// waking no more often than its blocks play.
constexpr uint32_t cpu_judged_counts[] = {8, 32};
constexpr double cpu_bound = 1.00;
constexpr double blocks_per_second = 1000.0 / block_ms;
// Extra time in the file beyond the measured play, for setting up.
constexpr int file_margin_seconds = 10;

struct Row {
    uint32_t streams;
    double load;  // the 1-minute load average as the row began
    double ours_cpu_percent, peer_cpu_percent;
    double ratio, ratio_min, ratio_max;
    double wakeups_per_stream;  // of the library's stream workers, per second
    double ours_wakeups, peer_wakeups;  // of the whole process, per second
};
std::vector<Row> rows;
// Stream counts whose run failed (a contender could not run, or a library
// stream fell behind): the goal is not met then.
std::vector<std::string> failures;

double load_average() {
    std::ifstream file("/proc/loadavg");
    double load = -1;
    file >> load;
    return load;
}

std::string program_dir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// Two tones, one a channel, 16-bit stereo at 44.1 kHz.
void write_item(const std::string &path, int seconds) {
    constexpr uint32_t rate_hz = 44100;
    const uint64_t frames = uint64_t{rate_hz} * static_cast<uint64_t>(seconds);
    soxtest::Bytes data;
    data.reserve(frames * 4);
    for (uint64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate_hz;
        for (double hz : {440.0, 554.37}) {
            soxtest::put16(data, static_cast<uint16_t>(static_cast<int16_t>(
                                     8000 * std::sin(2 * std::numbers::pi * hz * t))));
        }
    }
    soxtest::write_file(path, wavtest::pcm_file(2, 16, rate_hz, data));
}

// Runs a contender to its end and reads its figures line; null when it could
// not run, failed or printed none.
std::optional<Figures> run_contender(const char *program, const std::string &file,
                                     uint32_t streams) {
    const std::string path = program_dir() + "/" + program;
    const std::string count = std::to_string(streams);
    const std::string seconds = std::to_string(settings.seconds);
    char *argv[] = {const_cast<char *>(path.c_str()), const_cast<char *>(file.c_str()),
                    const_cast<char *>(count.c_str()), const_cast<char *>(seconds.c_str()),
                    nullptr};
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string output;
    char chunk[256];
    ssize_t got;
    while (spawned == 0 && (got = read(out[0], chunk, sizeof chunk)) != 0) {
        if (got > 0) output.append(chunk, static_cast<size_t>(got));
        else if (errno != EINTR) break;
    }
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return {};
    }
    return parse_figures_line(output);
}

double cpu_share(const Figures &figures) { return figures.cpu_seconds / figures.wall_seconds; }

void many_streams(benchmark::State &state, const std::string &file, uint32_t streams) {
    const double load = load_average();
    std::vector<double> ours_cpu, peer_cpu, ratios, wakeups, ours_wakeups, peer_wakeups;
    size_t round = 0;
    for (auto _ : state) {
        std::optional<Figures> figures[2];
        const char *const programs[2] = {"vyn_play_streams", "vyn_mix_streams"};
        for (size_t k = 0; k < 2; ++k) {
            const size_t i = (round + k) % 2;  // each goes first in turn
            figures[i] = run_contender(programs[i], file, streams);
            if (!figures[i]) {
                failures.push_back(std::to_string(streams) + " streams: " + programs[i] +
                                   " failed");
                return state.SkipWithError(failures.back().c_str());
            }
        }
        ++round;
        const Figures &ours = *figures[0];
        const Figures &peer = *figures[1];
        state.SetIterationTime(ours.cpu_seconds);
        ours_cpu.push_back(100 * cpu_share(ours));
        peer_cpu.push_back(100 * cpu_share(peer));
        ratios.push_back(cpu_share(ours) / cpu_share(peer));
        wakeups.push_back(static_cast<double>(ours.worker_wakeups) / streams / ours.wall_seconds);
        ours_wakeups.push_back(static_cast<double>(ours.process_wakeups) / ours.wall_seconds);
        peer_wakeups.push_back(static_cast<double>(peer.process_wakeups) / peer.wall_seconds);
    }
    const Row row{streams,
                  load,
                  median(ours_cpu),
                  median(peer_cpu),
                  median(ratios),
                  *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()),
                  median(wakeups),
                  median(ours_wakeups),
                  median(peer_wakeups)};
    rows.push_back(row);
    state.counters["ours_cpu_pct"] = row.ours_cpu_percent;
    state.counters["peer_cpu_pct"] = row.peer_cpu_percent;
    state.counters["vs_peer"] = row.ratio;
    state.counters["wakeups_per_stream"] = row.wakeups_per_stream;
}

// As printed, to two places.
double printed(double value) { return std::round(value * 100) / 100; }

// Prints the table; returns whether the goal is met.
bool print_table() {
    std::printf("\nMany streams on \"Null Output\" at 48 kHz, CPU of the whole process over %d s, "
                "medians of %d paired rounds\n",
                settings.seconds, settings.rounds);
    std::printf("(CPU %% of one core; ratio = this project / the peer, below 1 this project is "
                "cheaper; wake-ups per second)\n");
    std::printf("%7s | %5s | %8s %8s | %5s %11s | %16s | %14s %6s\n", "streams", "load",
                "ours %", "peer %", "ratio", "(min-max)", "worker/stream", "process: ours",
                "peer");
    const double wakeup_bound = blocks_per_second + 1.0 / settings.seconds;
    bool wakeups_met = !rows.empty();
    for (const Row &r : rows) {
        std::printf("%7u | %5.1f | %8.1f %8.1f | %5.2f (%.2f-%.2f) | %16.2f | %14.0f %6.0f\n",
                    r.streams, r.load, r.ours_cpu_percent, r.peer_cpu_percent, r.ratio, r.ratio_min,
                    r.ratio_max, r.wakeups_per_stream, r.ours_wakeups, r.peer_wakeups);
        wakeups_met = wakeups_met && printed(r.wakeups_per_stream) <= printed(wakeup_bound);
    }
    bool cpu_met = true;
    for (uint32_t streams : cpu_judged_counts) {
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [streams](const Row &r) { return r.streams == streams; });
        cpu_met = cpu_met && row != rows.end() && printed(row->ratio) <= cpu_bound;
    }
    std::printf("\nCPU at most %.2f times the peer's at 8 and 32 streams: %s\n", cpu_bound,
                cpu_met ? "yes" : "no");
    std::printf("worker wake-ups at most %.2f a second per stream at every count (%.0f blocks a "
                "second, one more at the window's edges): %s\n",
                printed(wakeup_bound), blocks_per_second, wakeups_met ? "yes" : "no");
    for (const std::string &failure : failures) std::printf("failed: %s\n", failure.c_str());
    const bool met = cpu_met && wakeups_met && failures.empty();
    std::printf("goal %s\n", met ? "met" : "NOT met");
    return met;
}

}  // namespace

int main(int argc, char **argv) {
    if (!take_number_flags(&argc, argv,
                           {{"--seconds", &settings.seconds}, {"--rounds", &settings.rounds}})) {
        std::fprintf(stderr, "bad --seconds or --rounds\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    const soxtest::TempDir folder;
    const std::string file = folder.path("item.wav");
    write_item(file, settings.seconds + file_margin_seconds);
    for (uint32_t streams : stream_counts) {
        benchmark::RegisterBenchmark(("many streams/streams:" + std::to_string(streams)).c_str(),
                                     [&file, streams](benchmark::State &state) {
                                         many_streams(state, file, streams);
                                     })
            ->Iterations(settings.rounds)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    const bool met = print_table();
    benchmark::Shutdown();
    return met ? 0 : 1;
}
