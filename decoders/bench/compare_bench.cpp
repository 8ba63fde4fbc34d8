// What users compare, per format: the whole process of a decode_to_wave
// program against sndfile-convert and sox writing the same output (16-bit
// PCM, 8-bit unsigned for the 8-bit formats, whose plug-ins deliver that), and
// decoding alone against a read loop on libsndfile. Wall time in paired runs
// (each round runs every contender once, in turn, on files in memory; the
// medians of the per-round ratios are reported), and instructions counted by
// callgrind on a shorter file, where valgrind is installed. Ends with a table
// of ratios.
//   vyn_decoder_bench [--seconds=600] [--count_seconds=60] [--rounds=5]
//                     [--no_counts] [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "decode_loops.h"
#include "media_dir.h"
#include "media_formats.h"
#include "programs.h"

using namespace bench;

namespace {

// Filled by parse_settings; they must be set before register_benchmarks, since rounds fixes each
// benchmark's iteration count.
struct Settings {
    int seconds = 600;       // of audio per file for the wall clock
    int count_seconds = 60;  // for the instruction counts
    int rounds = 5;
    bool counts = true;
};
Settings settings;

// Turns count_seconds into frames: 60 seconds gives 2,646,000 frames.
constexpr double rate_hz = 44100;

// Takes its argument by value, so sorting leaves the caller's vector alone; empty gives 0, {3, 1,
// 2} gives 2 and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string plugin_file(const MediaFormat &format) {
    return program_dir() + "/" + format.plugin + ".so";
}

// The contenders writing the same PCM: this project's program first.
std::vector<Command> converters(const MediaFormat &format, const std::string &input) {
    // Each contender writes to its own name in media_dir, so none overwrites another's output;
    // 8-bit formats ask every tool for unsigned 8-bit so that output sizes can match.
    const std::string out = media_dir() + "/out_";
    const char *bits = format.eight_bit ? "8" : "16";
    return {
        {program_dir() + "/vyn_decode_to_wave", plugin_file(format), input, out + "ours.wav"},
        {"sndfile-convert", format.eight_bit ? "-pcmu8" : "-pcm16", input, out + "sndfile.wav"},
        {"sox", "-D", input, "-e", format.eight_bit ? "unsigned-integer" : "signed-integer", "-b",
         bits, out + "sox.wav"},
    };
}
// Indexed like the vector converters returns; used only in failure messages.
const char *const converter_names[] = {"ours", "sndfile-convert", "sox"};

// The output a converter writes is its last argument.
std::uintmax_t run_and_measure_output(const Command &command, double *seconds) {
    const std::string &output = command.back();
    // Removing first keeps a stale file from an earlier round from passing for this run's output;
    // a missing output gives size 0.
    std::filesystem::remove(output);
    *seconds = wall_seconds(command);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(output, error);
    std::filesystem::remove(output);
    return error ? 0 : size;
}

// Tolerance is 0.1% of the larger value: 1,000,000 and 1,000,900 differ by 900, within 1,000.9, so
// they count as close.
bool close_to(double a, double b) { return std::abs(a - b) <= 0.001 * std::max(a, b); }

void whole_process(benchmark::State &state, const MediaFormat &format) {
    const std::string input = media_file(format, settings.seconds);
    if (input.empty()) return state.SkipWithError("sox could not make the media");
    const std::vector<Command> commands = converters(format, input);
    std::vector<std::vector<double>> seconds(commands.size());
    // Per-round ratios of our time to each peer's and to the faster peer of that round; below 1
    // means ours is faster.
    std::vector<double> vs_sndfile, vs_sox, vs_better;
    size_t round = 0;
    for (auto _ : state) {
        double taken[3];
        std::uintmax_t written[3];
        // Round 0 runs 0, 1, 2, round 1 runs 1, 2, 0 and round 2 runs 2, 0, 1, so no contender
        // keeps the same place in every round.
        for (size_t k = 0; k < commands.size(); ++k) {
            const size_t i = (round + k) % commands.size();  // each takes every place in turn
            written[i] = run_and_measure_output(commands[i], &taken[i]);
        }
        ++round;
        for (size_t i = 0; i < commands.size(); ++i) {
            // A negative time from wall_seconds is taken as the command failing, and the whole
            // benchmark stops at the first failure.
            if (taken[i] < 0) {
                return state.SkipWithError((converter_names[i] + std::string(" failed")).c_str());
            }
            // Every output is checked against ours, written[0]; a converter that wrote nothing has
            // size 0 and fails here too.
            if (!close_to(static_cast<double>(written[i]), static_cast<double>(written[0]))) {
                return state.SkipWithError("the outputs differ in size");
            }
            seconds[i].push_back(taken[i]);
        }
        // The reported iteration time is ours alone; the peers' times appear only in the counters.
        state.SetIterationTime(taken[0]);
        // Each ratio pairs times from the same round, so load that slows a whole round affects
        // both sides; the median then drops rounds where load hit one contender.
        vs_sndfile.push_back(taken[0] / taken[1]);
        vs_sox.push_back(taken[0] / taken[2]);
        vs_better.push_back(taken[0] / std::min(taken[1], taken[2]));
    }
    state.counters["ours_s"] = median(seconds[0]);
    state.counters["sndfile_s"] = median(seconds[1]);
    state.counters["sox_s"] = median(seconds[2]);
    state.counters["vs_sndfile"] = median(vs_sndfile);
    state.counters["vs_sox"] = median(vs_sox);
    state.counters["vs_better"] = median(vs_better);
    // The wall-clock counters are already stored, so turning counts off drops only the instruction
    // columns.
    if (!settings.counts) return;

    const std::string short_input = media_file(format, settings.count_seconds);
    const double frames = rate_hz * settings.count_seconds;
    double counted[3];
    for (size_t i = 0; i < commands.size(); ++i) {
        // Rebuilds the command list for the short file; only element i is used, and its output is
        // removed right after counting.
        Command command = converters(format, short_input)[i];
        counted[i] = counted_instructions(command);
        std::filesystem::remove(command.back());
        if (counted[i] < 0) return state.SkipWithError("callgrind failed");
    }
    // Compared with the peer that used fewer instructions, as vs_better uses the faster peer's
    // time.
    const double better_peer = std::min(counted[1], counted[2]);
    state.counters["ours_ir_per_frame"] = counted[0] / frames;
    state.counters["peer_ir_per_frame"] = better_peer / frames;
    state.counters["ir_vs_better"] = counted[0] / better_peer;
}

#ifdef VYN_HAVE_SNDFILE
void decode_alone(benchmark::State &state, const MediaFormat &format) {
    const std::string input = media_file(format, settings.seconds);
    if (input.empty()) return state.SkipWithError("sox could not make the media");
    // Loaded once, outside the rounds, so loading is never timed.
    const QvPlugin plugin = load_qv_plugin(plugin_file(format).c_str(), QvExports::absent_ones_null);
    using Clock = std::chrono::steady_clock;
    std::vector<double> ours, loop, ratios;
    size_t round = 0;
    for (auto _ : state) {
        double taken[2];
        int64_t frames[2];
        // The two loops alternate order: the plug-in goes first in even rounds, libsndfile in odd
        // ones.
        for (size_t k = 0; k < 2; ++k) {
            const size_t i = (round + k) % 2;
            const Clock::time_point start = Clock::now();
            frames[i] = i == 0 ? decode_with_plugin(plugin, input.c_str())
                               : read_with_sndfile(input.c_str());
            // Each time covers the loop function's open, whole decode and close.
            taken[i] = std::chrono::duration<double>(Clock::now() - start).count();
        }
        ++round;
        // Both loops return -1 on refusal; otherwise their frame counts must agree within 0.1%.
        if (frames[0] < 0 || frames[1] < 0) return state.SkipWithError("a decoder refused the file");
        if (!close_to(static_cast<double>(frames[0]), static_cast<double>(frames[1]))) {
            return state.SkipWithError("the decoders differ in length");
        }
        state.SetIterationTime(taken[0]);
        ours.push_back(taken[0]);
        loop.push_back(taken[1]);
        ratios.push_back(taken[0] / taken[1]);
    }
    state.counters["ours_s"] = median(ours);
    state.counters["loop_s"] = median(loop);
    state.counters["vs_loop"] = median(ratios);
    if (!settings.counts) return;

    const std::string short_input = media_file(format, settings.count_seconds);
    const std::string program = program_dir() + "/vyn_decode_loop";
    // The second argument is the pattern of the one function to count, matching the loop functions
    // in decode_loops.cpp, so the count leaves out the rest of vyn_decode_loop.
    const double counted_ours = counted_instructions({program, plugin_file(format), short_input},
                                                     "*decode_with_plugin*");
    const double counted_loop =
        counted_instructions({program, "--sndfile", short_input}, "*read_with_sndfile*");
    if (counted_ours < 0 || counted_loop < 0) return state.SkipWithError("callgrind failed");
    const double frames = rate_hz * settings.count_seconds;
    state.counters["ours_ir_per_frame"] = counted_ours / frames;
    state.counters["loop_ir_per_frame"] = counted_loop / frames;
    state.counters["ir_vs_loop"] = counted_ours / counted_loop;
}
#endif

// Prints every benchmark as it runs, then the table of ratios.
class TableReporter : public benchmark::ConsoleReporter {
public:
    // Files every counter of every successful run by format label and "benchmark:counter": run
    // "X/decode alone" with counter vs_loop lands at rows_["X"]["decode alone:vs_loop"].
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred) continue;
            const std::string &name = run.run_name.function_name;
            const size_t slash = name.find('/');
            if (slash == std::string::npos) continue;
            // The text after the slash must match the names register_benchmarks gives ("whole
            // process", "decode alone"), or print_table finds no cell.
            std::map<std::string, double> &row = rows_[name.substr(0, slash)];
            for (const auto &[counter, value] : run.counters) {
                row[name.substr(slash + 1) + ":" + counter] = value.value;
            }
        }
    }

    // Returns whether every ratio measured meets its bound; a run that
    // measured none (a filter that matched nothing) meets nothing.
    bool print_table() const {
        std::printf("\nRatios: this project / peer (below 1 = faster)\n");
        std::printf("%-10s | %-44s | %-28s\n", "", "whole process, decode_to_wave program",
                    "decoding alone");
        std::printf("%-10s | %7s %7s %7s %7s %12s | %7s %7s %12s\n", "format", "wall s", "vs sfc",
                    "vs sox", "vs best", "instr vs best", "wall s", "vs loop", "instr vs loop");
        bool met = true;
        int wanted = 0;
        // Rows follow media_formats order; a format with no successful runs gets no line.
        for (const MediaFormat &format : media_formats) {
            const auto found = rows_.find(format.label);
            if (found == rows_.end()) continue;
            const std::map<std::string, double> &row = found->second;
            auto cell = [&](const char *key, const char *pattern, double bound = 0) {
                const auto value = row.find(key);
                if (value == row.end()) return std::string("-");
                if (bound > 0) {  // a ratio with a bound, compared as printed
                    // Only bounded cells that were found are counted, so a ratio missing from a
                    // row is not counted as met.
                    ++wanted;
                    // Rounding to two places: 0.704 becomes 0.70 and meets 0.70, while 0.706
                    // becomes 0.71 and does not.
                    met = met && std::round(value->second * 100) / 100 <= bound;
                }
                char text[32];
                std::snprintf(text, sizeof text, pattern, value->second);
                return std::string(text);
            };
            std::printf("%-10s | %7s %7s %7s %7s %12s | %7s %7s %12s\n", format.label,
                        cell("whole process:ours_s", "%.2f").c_str(),
                        cell("whole process:vs_sndfile", "%.2f").c_str(),
                        cell("whole process:vs_sox", "%.2f").c_str(),
                        cell("whole process:vs_better", "%.2f", whole_bound).c_str(),
                        cell("whole process:ir_vs_better", "%.2f").c_str(),
                        cell("decode alone:ours_s", "%.3f").c_str(),
                        cell("decode alone:vs_loop", "%.2f", alone_bound).c_str(),
                        cell("decode alone:ir_vs_loop", "%.2f").c_str());
        }
        std::printf("\nInstructions per frame (this project, best peer | this project, read loop)\n");
        for (const MediaFormat &format : media_formats) {
            const auto found = rows_.find(format.label);
            if (found == rows_.end()) continue;
            const std::map<std::string, double> &row = found->second;
            // Missing values print as 0.0 here rather than "-".
            auto value = [&](const char *key) {
                const auto it = row.find(key);
                return it == row.end() ? 0.0 : it->second;
            };
            std::printf("%-10s | %7.1f %7.1f | %7.1f %7.1f\n", format.label,
                        value("whole process:ours_ir_per_frame"),
                        value("whole process:peer_ir_per_frame"),
                        value("decode alone:ours_ir_per_frame"),
                        value("decode alone:loop_ir_per_frame"));
        }
        std::printf("\nwhole process vs the better peer <= %.2f and decoding alone vs the read loop "
                    "<= %.2f: %s (%d ratios)\n",
                    whole_bound, alone_bound, met && wanted > 0 ? "met" : "NOT met", wanted);
        return met && wanted > 0;
    }

    // Upper bounds for vs_better and vs_loop: the whole program may take at most 70% of the better
    // peer's wall time, and decoding alone no longer than the read loop.
    static constexpr double whole_bound = 0.70;
    static constexpr double alone_bound = 1.00;

private:
    std::map<std::string, std::map<std::string, double>> rows_;
};

// Takes this program's own flags out of argv; false on a malformed one.
bool parse_settings(int *argc, char **argv) {
    // Arguments it does not take are moved toward the front after argv[0]: "prog --seconds=120
    // --benchmark_filter=X" leaves argc 2 with the filter in argv[1].
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = argv[i];
        auto number = [&](const char *flag, int *out) {
            const std::string prefix = std::string(flag) + "=";
            // rfind at position 0 tests for a prefix, and the prefix includes '=', so
            // "--seconds=5" matches "--seconds" but "--count_seconds=5" does not.
            if (arg.rfind(prefix, 0) != 0) return false;
            *out = std::stoi(arg.substr(prefix.size()));
            return true;
        };
        if (number("--seconds", &settings.seconds) ||
            number("--count_seconds", &settings.count_seconds) ||
            number("--rounds", &settings.rounds)) {
            continue;
        }
        if (arg == "--no_counts") {
            settings.counts = false;
            continue;
        }
        argv[kept++] = argv[i];
    }
    *argc = kept;
    // Zero or negative values count as malformed.
    return settings.seconds > 0 && settings.count_seconds > 0 && settings.rounds > 0;
}

// One benchmark of `rounds` paired rounds, timed by hand.
void register_rounds(const std::string &name, void (*run)(benchmark::State &, const MediaFormat &),
                     const MediaFormat &format) {
    // format is captured by reference, so it must outlive the run; the lambda adapts run to the
    // signature RegisterBenchmark takes, each iteration is one paired round, and the time reported
    // is what run passes to SetIterationTime.
    benchmark::RegisterBenchmark(name.c_str(), [run, &format](benchmark::State &state) {
        run(state, format);
    })
        ->Iterations(settings.rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// Names are "label/whole process" and "label/decode alone"; TableReporter splits them at the first
// slash, so a label must not contain one.
void register_benchmarks() {
    for (const MediaFormat &format : media_formats) {
        const std::string label = format.label;
        register_rounds(label + "/whole process", whole_process, format);
#ifdef VYN_HAVE_SNDFILE
        register_rounds(label + "/decode alone", decode_alone, format);
#endif
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Runs before benchmark::Initialize, which would otherwise count these flags as unrecognized
    // and make main return 2.
    if (!parse_settings(&argc, argv)) {
        std::fprintf(stderr, "bad --seconds, --count_seconds or --rounds\n");
        return 2;
    }
    for (const char *tool : {"sox", "sndfile-convert"}) {
        if (!installed(tool)) {
            std::fprintf(stderr, "%s is needed (scripts/deps.sh installs it)\n", tool);
            return 2;
        }
    }
    // Missing valgrind only drops the instruction counts, while missing sox or sndfile-convert
    // ends the program.
    if (settings.counts && !installed("valgrind")) {
        std::fprintf(stderr, "valgrind not installed: no instruction counts\n");
        settings.counts = false;
    }
#ifndef VYN_HAVE_SNDFILE
    std::fprintf(stderr, "built without libsndfile's headers: no read loop to compare with\n");
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    register_benchmarks();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = reporter.print_table();
    benchmark::Shutdown();
    // 0 when every bounded ratio met its bound, 1 when not; setup errors returned 2 above.
    return met ? 0 : 1;
}
