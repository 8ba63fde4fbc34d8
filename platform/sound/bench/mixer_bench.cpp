// CPU time of the mixer per second of output: 1, 8 and 32 playing buffers at
// the device rate, resampled from 44.1 to 48 kHz, and with the frequency
// changed every period. Beside it, ALSA's own linear rate converter turning
// the same 44.1 kHz signal into 48 kHz, measured in the same run.
//
// The counter "x_realtime" is seconds of output per second of CPU time.
#include <alsa/asoundlib.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_buffer.h"

using namespace platform;
using bench::looping_buffer;
using bench::noise;

namespace {

constexpr uint32_t kDeviceRate = 48000;
constexpr uint32_t kSourceRate = 44100;
constexpr uint32_t kPeriodFrames = kDeviceRate / 100;  // 10 ms

enum Mode : int64_t { kSameRate = 0, kResampled = 1, kPitchChange = 2 };

void BM_Mixer(benchmark::State &state) {
    const auto mode = static_cast<Mode>(state.range(0));
    const auto count = static_cast<uint32_t>(state.range(1));
    auto mixer = std::make_shared<Mixer>(kDeviceRate);
    const uint32_t source_rate = mode == kSameRate ? kDeviceRate : kSourceRate;
    std::vector<platform::BufferPtr> buffers;
    for (uint32_t i = 0; i < count; ++i) buffers.push_back(looping_buffer(mixer, source_rate, i));
    std::vector<int16_t> period(2 * kPeriodFrames);
    uint32_t turn = 0;
    for (auto _ : state) {
        if (mode == kPitchChange) {
            // A slow vibrato: every buffer gets a new frequency each period.
            const uint32_t frequency = kSourceRate - 400 + (turn++ % 64) * 12;
            for (auto &buffer : buffers) buffer->SetFrequency(frequency);
        }
        mixer->mix(period.data(), kPeriodFrames);
        benchmark::DoNotOptimize(period.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kPeriodFrames / kDeviceRate,
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mixer)
    ->ArgNames({"mode", "buffers"})
    ->ArgsProduct({{kSameRate, kResampled, kPitchChange}, {1, 8, 32}});

struct PcmClose {
    void operator()(snd_pcm_t *pcm) const { snd_pcm_close(pcm); }
};

// ALSA's rate plug-in with its linear converter, feeding ALSA's null PCM.
std::unique_ptr<snd_pcm_t, PcmClose> open_linear_rate() {
    const std::string text =
        "pcm.vyn_bench_linear { type rate converter \"linear\" slave { pcm { type null } rate " +
        std::to_string(kDeviceRate) + " format S16_LE } }";
    snd_config_t *config = nullptr;
    snd_input_t *input = nullptr;
    snd_pcm_t *pcm = nullptr;
    if (snd_config_top(&config) < 0) return nullptr;
    if (snd_input_buffer_open(&input, text.data(), static_cast<ssize_t>(text.size())) == 0) {
        if (snd_config_load(config, input) == 0)
            snd_pcm_open_lconf(&pcm, "vyn_bench_linear", SND_PCM_STREAM_PLAYBACK, 0, config);
        snd_input_close(input);
    }
    snd_config_delete(config);
    if (pcm == nullptr) return nullptr;
    std::unique_ptr<snd_pcm_t, PcmClose> owned(pcm);
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2,
                           kSourceRate, 0, 40000) < 0)
        return nullptr;
    return owned;
}

void BM_AlsaLinearRate(benchmark::State &state) {
    auto pcm = open_linear_rate();
    if (!pcm) {
        state.SkipWithError("ALSA's rate plug-in cannot be opened");
        return;
    }
    constexpr uint32_t kInputFrames = kSourceRate / 100;  // 10 ms in, 10 ms out
    const std::unique_ptr<int16_t[]> samples = noise(kSourceRate, 0);
    uint32_t offset = 0;
    for (auto _ : state) {
        const snd_pcm_sframes_t done =
            snd_pcm_writei(pcm.get(), samples.get() + 2 * size_t{offset}, kInputFrames);
        if (done < 0) snd_pcm_recover(pcm.get(), static_cast<int>(done), 1);
        offset = (offset + kInputFrames) % (kSourceRate - kInputFrames);
    }
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kInputFrames / kSourceRate,
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AlsaLinearRate);

}  // namespace

BENCHMARK_MAIN();
