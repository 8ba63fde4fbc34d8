/*
 * Measures external decoders to compare with the plug-ins. Each tool runs as a child process with
 * its output discarded, and its user plus system CPU time comes back from wait4.
 * register_tool_benchmarks subtracts a short single run from a long repeated one to leave decoding
 * without start-up, and register_copy_benchmark times plain reads of a file. media_dir holds the
 * media and outputs in a temporary directory that is removed at exit.
 */
#include "external_tools.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

extern char **environ;

namespace bench {
namespace {

// Lists the input repeats times, so sox decodes the copies one after another in one process,
// writing raw signed 16-bit to /dev/null.
std::vector<std::string> sox_command(const std::string &input, int repeats) {
    std::vector<std::string> command = {"sox", "-D"};
    command.insert(command.end(), static_cast<size_t>(repeats), input);  // played one after another
    command.insert(command.end(), {"-t", "raw", "-e", "signed-integer", "-b", "16", "/dev/null"});
    return command;
}

// -stream_loop counts extra plays: repeats 20 gives -stream_loop 19, twenty passes in all.
std::vector<std::string> ffmpeg_command(const std::string &input, int repeats) {
    return {"ffmpeg", "-nostdin", "-v", "error", "-stream_loop", std::to_string(repeats - 1), "-i",
            input, "-f", "s16le", "-acodec", "pcm_s16le", "-y", "/dev/null"};
}

// sndfile-convert picks the output type by extension: raw, through a link to
// /dev/null. It starts quickly, so one pass is enough.
std::vector<std::string> sndfile_command(const std::string &input, int) {
    return {"sndfile-convert", "-pcm16", input, media_dir() + "/discard.raw"};
}

// The name goes into a shell command line; command -v succeeds when the shell finds the program.
bool installed(const std::string &program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

double seconds_of(const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; }

}  // namespace

// Made on the first call with mkdtemp, aborting the program if that fails, together with the
// discard.raw link to /dev/null.
const std::string &media_dir() {
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vyn-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        std::filesystem::create_symlink("/dev/null", pattern + "/discard.raw");
        return pattern;
    }();
    // Constructed after dir, so it is destroyed first at exit and removes the directory while dir
    // is still valid.
    static const struct Remover {
        ~Remover() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } remover;
    return dir;
}

const std::vector<ExternalTool> &external_tools() {
    // Probes once, on first use; a tool not found is left out, so no benchmark is registered for
    // it and is_external_tool rejects its name.
    static const std::vector<ExternalTool> tools = [] {
        std::vector<ExternalTool> found;
        for (const ExternalTool &tool : {ExternalTool{"sox", 20, sox_command},
                                         ExternalTool{"ffmpeg", 20, ffmpeg_command},
                                         ExternalTool{"sndfile-convert", 1, sndfile_command}}) {
            if (installed(tool.name)) found.push_back(tool);
        }
        return found;
    }();
    return tools;
}

bool is_external_tool(const std::string &decoder) {
    for (const ExternalTool &tool : external_tools()) {
        if (tool.name == decoder) return true;
    }
    return false;
}

double command_cpu_seconds(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's output and errors go to /dev/null, so neither mixes into the benchmark output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    // wait4 returns the child's own resource use; a spawn failure, a signal or a nonzero exit
    // status gives -1.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
}

namespace {

// The least CPU time of several runs: contention from other work only ever
// adds time, and a tool's start-up cost is large beside the decoding.
double least_cpu_seconds(const std::vector<std::string> &argv, int runs) {
    double least = -1;
    for (int i = 0; i < runs; ++i) {
        const double seconds = command_cpu_seconds(argv);
        if (seconds < 0) return -1;
        if (least < 0 || seconds < least) least = seconds;
    }
    return least;
}

}  // namespace

void register_tool_benchmarks(const std::string &format, const std::string &long_file,
                              double long_seconds, const std::string &short_file,
                              double short_seconds, Prepare prepare) {
    constexpr int runs = 5;
    for (const ExternalTool &tool : external_tools()) {
        benchmark::RegisterBenchmark(
            (format + "/" + tool.name).c_str(),
            [=](benchmark::State &state) {
                // prepare runs inside the benchmark, so media is written only when a benchmark
                // actually runs.
                prepare();
                for (auto _ : state) {
                    // The long file played tool.repeats times minus one play of the short file
                    // leaves the decoding of repeats × long_seconds − short_seconds of audio: with
                    // 20, 180 and 10 that is 3,590 seconds.
                    const double whole =
                        least_cpu_seconds(tool.command(long_file, tool.repeats), runs);
                    const double start_up = least_cpu_seconds(tool.command(short_file, 1), runs);
                    if (whole < 0 || start_up < 0) {
                        state.SkipWithError((tool.name + " failed").c_str());
                        break;
                    }
                    // Never below a millisecond, so that timer grain cannot make a rate infinite.
                    state.SetIterationTime(std::max(whole - start_up, 1e-3));
                }
                // kIsRate divides the audio seconds by the manual time set above, giving seconds
                // of audio per CPU second.
                state.counters[rate_counter] = benchmark::Counter(
                    (tool.repeats * long_seconds - short_seconds) * static_cast<double>(state.iterations()),
                    benchmark::Counter::kIsRate);
            })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
}

void register_copy_benchmark(const std::string &format, const std::string &file, double seconds,
                             Prepare prepare) {
    benchmark::RegisterBenchmark((format + "/" + copy_decoder).c_str(), [=](benchmark::State &state) {
        prepare();
        std::vector<char> buffer(65536);
        for (auto _ : state) {
            const int fd = open(file.c_str(), O_RDONLY);
            while (read(fd, buffer.data(), buffer.size()) > 0) {
            }
            close(fd);
        }
        // Each iteration reads the whole file once in 64 KiB reads, so the rate counts seconds of
        // audio per second measured; the five repetitions let the summary keep the best.
        state.counters[rate_counter] =
            benchmark::Counter(seconds * static_cast<double>(state.iterations()),
                               benchmark::Counter::kIsRate);
    })
        ->Repetitions(5)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
