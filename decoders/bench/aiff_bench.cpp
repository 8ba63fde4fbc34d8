// AIFF decoding speed: vqaif over an in-memory file, beside sox, ffmpeg and
// sndfile-convert turning the same files into 16-bit (8-bit for 8-bit) WAVE.
// Each file holds 60 s of stereo at 44100 Hz; the "x_realtime" counter is
// seconds of audio per second of wall time.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "memory_fileio.h"
#include "qv_plugin.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned rate_hz = 44100;
constexpr unsigned channels = 2;
constexpr double seconds_of_audio = 60;

// A folder of its own for the test files and the programs' output, removed at exit.
class WorkDir {
public:
    WorkDir() {
        std::string pattern = (fs::temp_directory_path() / "aiff-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~WorkDir() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

const fs::path &work_dir() {
    static const WorkDir dir;
    return dir.path();
}

std::string shell_quoted(const fs::path &path) {
    std::string out = "'";
    out += path.string();
    out += '\'';
    return out;
}

// An AIFF file of random samples of the width, written by sox; empty when it cannot.
std::string aiff_file(unsigned bits) {
    static std::map<unsigned, std::string> made;
    if (auto found = made.find(bits); found != made.end()) return found->second;
    const fs::path raw = work_dir() / ("in" + std::to_string(bits) + ".raw");
    const fs::path aiff = work_dir() / ("in" + std::to_string(bits) + ".aiff");
    {
        std::vector<char> bytes(static_cast<size_t>(seconds_of_audio * rate_hz) * channels *
                                (bits / 8));
        std::mt19937 random(bits);
        for (char &byte : bytes) byte = static_cast<char>(random());
        std::ofstream(raw, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    }
    std::string command = "sox -t raw -e signed-integer -B -b ";
    command += std::to_string(bits);
    command += " -c " + std::to_string(channels) + " -r " + std::to_string(rate_hz) + ' ';
    command += shell_quoted(raw);
    command += ' ';
    command += shell_quoted(aiff);
    const bool ok = !work_dir().empty() && std::system(command.c_str()) == 0;
    fs::remove(raw);
    return made[bits] = ok ? aiff.string() : std::string();
}

// Wall time of one run of a shell command; a failed run stops the benchmark.
bool time_command(benchmark::State &state, const std::string &command) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (status != 0) state.SkipWithError(("failed: " + command).c_str());
    return status == 0;
}

void count_audio(benchmark::State &state, const std::string &path) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(path)));
    state.counters["x_realtime"] = benchmark::Counter(
        seconds_of_audio * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void vqaif_decode(benchmark::State &state) {
    const unsigned bits = static_cast<unsigned>(state.range(0));
    const std::string path = aiff_file(bits);
    void *module = dlopen(VQAIF_PATH, RTLD_NOW | RTLD_LOCAL);
    if (path.empty() || module == nullptr) {
        state.SkipWithError("no test file or no vqaif.so");
        return;
    }
    const auto open = reinterpret_cast<qv_open_fn>(dlsym(module, "qv_open"));
    const auto decode = reinterpret_cast<qv_decode_fn>(dlsym(module, "qv_decode"));
    const auto close = reinterpret_cast<qv_close_fn>(dlsym(module, "qv_close"));
    MemoryFileIO files;
    files.add_disk_file(path);
    std::vector<uint8_t> slice(65536);
    for (auto _ : state) {
        qv_instance *inst = open(files.io(), 0, path.c_str(), 0, 0);
        if (inst == nullptr) {
            state.SkipWithError("vqaif refused the file");
            break;
        }
        uint64_t bytes = 0;
        while (uint32_t got = decode(files.io(), inst, slice.data(), slice.size())) bytes += got;
        benchmark::DoNotOptimize(bytes);
        close(files.io(), inst);
    }
    count_audio(state, path);
    dlclose(module);
}

// The same conversion by a program: 8-bit files to unsigned 8-bit, the rest
// to 16-bit, written as a WAVE file into the work folder.
void program_decode(benchmark::State &state, const std::string &program) {
    const unsigned bits = static_cast<unsigned>(state.range(0));
    const std::string path = aiff_file(bits);
    if (path.empty()) {
        state.SkipWithError("no test file");
        return;
    }
    const bool eight = bits == 8;
    // Built with += only: concatenating onto a literal trips a false -Wrestrict in g++ 12.
    std::string command = program;
    if (program == "sox") {
        // -D: no dither, so that every program only cuts the samples
        command += " -q -D ";
        command += shell_quoted(path);
        command += eight ? " -e unsigned-integer -b 8 " : " -e signed-integer -b 16 ";
    } else if (program == "ffmpeg") {
        command += " -nostdin -v error -y -i ";
        command += shell_quoted(path);
        command += eight ? " -c:a pcm_u8 " : " -c:a pcm_s16le ";
    } else {
        command += eight ? " -pcmu8 " : " -pcm16 ";
        command += shell_quoted(path);
        command += ' ';
    }
    command += shell_quoted(work_dir() / "out.wav");
    command += " 2>/dev/null";
    for (auto _ : state) {
        if (!time_command(state, command)) break;
    }
    count_audio(state, path);
}

void sox_decode(benchmark::State &state) {
    program_decode(state, "sox");
}
void ffmpeg_decode(benchmark::State &state) {
    program_decode(state, "ffmpeg");
}
void sndfile_convert_decode(benchmark::State &state) {
    program_decode(state, "sndfile-convert");
}

}  // namespace

BENCHMARK(vqaif_decode)
    ->Name("aiff/vqaif")
    ->ArgName("bits")
    ->DenseRange(8, 32, 8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(sox_decode)
    ->Name("aiff/sox")
    ->ArgName("bits")
    ->DenseRange(8, 32, 8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ffmpeg_decode)
    ->Name("aiff/ffmpeg")
    ->ArgName("bits")
    ->DenseRange(8, 32, 8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(sndfile_convert_decode)
    ->Name("aiff/sndfile-convert")
    ->ArgName("bits")
    ->DenseRange(8, 32, 8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
