// The peer in the many-streams benchmark: one thread doing the library's job
// the usual way. Every 10 ms, on absolute times of the monotonic clock, it
// reads each stream's file with libsndfile, converts it from 44.1 to 48 kHz
// with libsamplerate's linear converter, applies the stream's volume and pan
// as gains, mixes in float and makes the period 16-bit. Measures the whole
// process over SECONDS and prints the figures line of contender.h (its one
// thread counted as the worker); exit code 1 when anything failed.
//   vyn_mix_streams FILE.wav STREAMS SECONDS
#include <samplerate.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "contender.h"

using namespace streambench;

namespace {

constexpr int channels = 2;
constexpr int input_rate_hz = 44100;
constexpr long period_frames = output_rate_hz * period_ms / 1000;
constexpr double rate_ratio = static_cast<double>(output_rate_hz) / input_rate_hz;
constexpr sf_count_t read_frames = 512;

// The attenuation of a level (0..0x4000) in hundredths of a decibel, as the
// library maps volume and pan: every halving of the level costs 1/14 of the
// 100 dB range.
double attenuation_mb(int32_t level) {
    if (level <= 0) return 10000;
    return 10000 * (1 - std::log2(1 + level * 16383.0 / 16384) / 14);
}

double gain_of(double attenuation) { return std::pow(10.0, -attenuation / 2000); }

// One stream: its file, converter and gains.
class Reader {
public:
    Reader(const std::string &path, StreamLevels levels) {
        SF_INFO info{};
        file_ = sf_open(path.c_str(), SFM_READ, &info);
        if (file_ == nullptr || info.channels != channels || info.samplerate != input_rate_hz) {
            return;
        }
        int error = 0;
        converter_ = src_callback_new(&Reader::supply, SRC_LINEAR, channels, &error, this);
        const double volume = attenuation_mb(levels.volume);
        const double pan = attenuation_mb(levels.pan < 0 ? -levels.pan : levels.pan);
        left_gain_ = static_cast<float>(gain_of(volume + (levels.pan > 0 ? pan : 0)));
        right_gain_ = static_cast<float>(gain_of(volume + (levels.pan < 0 ? pan : 0)));
    }
    ~Reader() {
        if (converter_ != nullptr) src_delete(converter_);
        if (file_ != nullptr) sf_close(file_);
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    bool usable() const { return converter_ != nullptr; }

    // Adds one period of the stream to `mix`; false when it had too little.
    bool mix_into(std::vector<float> &mix) {
        const long got =
            src_callback_read(converter_, rate_ratio, period_frames, converted_.data());
        if (got != period_frames) return false;
        for (long i = 0; i < period_frames; ++i) {
            mix[2 * i] += converted_[2 * i] * left_gain_;
            mix[2 * i + 1] += converted_[2 * i + 1] * right_gain_;
        }
        return true;
    }

private:
    // The converter's source: the next frames of the file, from its start
    // again at its end.
    static long supply(void *self, float **data) {
        auto *reader = static_cast<Reader *>(self);
        sf_count_t got = sf_readf_float(reader->file_, reader->input_.data(), read_frames);
        if (got == 0 && sf_seek(reader->file_, 0, SEEK_SET) == 0) {
            got = sf_readf_float(reader->file_, reader->input_.data(), read_frames);
        }
        *data = reader->input_.data();
        return static_cast<long>(got);
    }

    SNDFILE *file_ = nullptr;
    SRC_STATE *converter_ = nullptr;
    float left_gain_ = 1;
    float right_gain_ = 1;
    std::vector<float> input_ = std::vector<float>(read_frames * channels);
    std::vector<float> converted_ = std::vector<float>(period_frames * channels);
};

int fail(const char *what) {
    std::fprintf(stderr, "vyn_mix_streams: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    const std::optional<ContenderArguments> arguments = parse_contender_arguments(argc, argv);
    if (!arguments) return 2;
    std::vector<std::unique_ptr<Reader>> readers;
    for (uint32_t i = 0; i < arguments->streams; ++i) {
        const StreamLevels levels = stream_levels(i, arguments->streams);
        readers.push_back(std::make_unique<Reader>(arguments->file, levels));
        if (!readers.back()->usable()) return fail("not a 44.1 kHz stereo file, or no converter");
    }
    std::vector<float> mix(period_frames * channels);
    std::vector<short> output(period_frames * channels);
    const uint64_t periods = uint64_t{arguments->seconds} * 1000 / period_ms;

    const Window window({gettid()});
    for (uint64_t period = 1; period <= periods; ++period) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (const std::unique_ptr<Reader> &reader : readers) {
            if (!reader->mix_into(mix)) return fail("a stream ran dry");
        }
        src_float_to_short_array(mix.data(), output.data(), static_cast<int>(mix.size()));
        sleep_until(window.started(), static_cast<double>(period * period_ms) / 1000);
    }
    const std::optional<Figures> figures = window.finish();
    if (!figures) return fail("the thread's wake-ups could not be read");
    std::printf("%s\n", figures_line(*figures).c_str());
    return 0;
}
