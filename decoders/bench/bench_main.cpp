// Runs the decoder benchmarks, then sums them up per format: each decoder's
// seconds of audio per CPU second (the best of its repetitions), the plug-in
// against the fastest external tool, and against copying the file from the
// page cache where measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "external_tools.h"

namespace {

// Collects each benchmark's rate counter by format and decoder while the console output goes on as
// usual, then prints one summary table after all runs.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const auto counter = run.counters.find(bench::rate_counter);
            // Skips failed runs, the aggregate rows that repetitions add, and benchmarks without
            // the rate counter.
            if (run.error_occurred || run.run_type != Run::RT_Iteration || counter == run.counters.end()) {
                continue;
            }
            const std::string &name = run.run_name.function_name;
            // Names are format/decoder split at the first slash: "aiff PCM 16/sox" gives format
            // "aiff PCM 16" and decoder "sox".
            const size_t slash = name.find('/');
            if (slash == std::string::npos) continue;
            const std::string format = name.substr(0, slash);
            // formats_ keeps first-seen order for the table, since the map would sort by name.
            if (rates_.find(format) == rates_.end()) formats_.push_back(format);
            // operator[] starts a new entry at 0, so the first repetition sets it and later ones
            // replace it only when faster.
            double &best = rates_[format][name.substr(slash + 1)];
            best = std::max(best, counter->second.value);
        }
    }

    void print_summary() const {
        if (formats_.empty()) return;
        std::printf("\nSeconds of audio per CPU second\n");
        std::printf("%-16s %-10s %12s %12s %16s %14s %10s %10s\n", "format", "plug-in", "rate",
                    "sox", "ffmpeg", "sndfile-convert", "vs fastest", "vs copy");
        for (const std::string &format : formats_) {
            const std::map<std::string, double> &rates = rates_.at(format);
            std::string plugin = "-";
            double ours = 0;
            double fastest_tool = 0;
            // A decoder that is neither an external tool nor the copy counts as the plug-in; with
            // several, the last in name order is shown.
            for (const auto &[decoder, rate] : rates) {
                if (bench::is_external_tool(decoder)) {
                    fastest_tool = std::max(fastest_tool, rate);
                } else if (decoder != bench::copy_decoder) {
                    plugin = decoder;
                    ours = rate;
                }
            }
            auto rate_of = [&](const char *decoder) {
                const auto found = rates.find(decoder);
                return found == rates.end() ? std::string("-") : std::to_string(static_cast<long>(found->second));
            };
            // Gives "-" when either side is missing or zero; 3000 against 1500 prints 2.00, above
            // 1 meaning the plug-in decodes more audio per CPU second.
            auto ratio = [](double a, double b) {
                char text[32] = "-";
                if (a > 0 && b > 0) std::snprintf(text, sizeof text, "%.2f", a / b);
                return std::string(text);
            };
            const auto copy = rates.find(bench::copy_decoder);
            std::printf("%-16s %-10s %12.0f %12s %16s %14s %10s %10s\n", format.c_str(), plugin.c_str(), ours,
                        rate_of("sox").c_str(), rate_of("ffmpeg").c_str(), rate_of("sndfile-convert").c_str(),
                        ratio(ours, fastest_tool).c_str(),
                        copy == rates.end() ? "-" : ratio(ours, copy->second).c_str());
        }
    }

private:
    std::vector<std::string> formats_;
    std::map<std::string, std::map<std::string, double>> rates_;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Returns 1 when arguments remain that benchmark::Initialize did not take.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    benchmark::Shutdown();
    return 0;
}
