// Mixes one buffer resampled from 44.1 to 48 kHz with volume and pan, period
// after period, and prints the output frames mixed. The work sits in
// mix_periods alone, so that an instruction counter can collect just that
// function (decoders/bench/instructions_per_frame.sh does).
//   mix_loop [PERIODS]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_buffer.h"

using namespace platform;

namespace {

constexpr uint32_t kDeviceRate = 48000;
constexpr uint32_t kSourceRate = 44100;
constexpr uint32_t kPeriodFrames = kDeviceRate / 100;

__attribute__((noinline)) void mix_periods(Mixer &mixer, int16_t *period, uint32_t periods) {
    for (uint32_t i = 0; i < periods; ++i) mixer.mix(period, kPeriodFrames);
}

}  // namespace

int main(int argc, char **argv) {
    const uint32_t periods =
        argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000;
    auto mixer = std::make_shared<Mixer>(kDeviceRate);
    const platform::BufferPtr buffer = bench::looping_buffer(mixer, kSourceRate, 1);
    buffer->SetPan(-1500);
    std::vector<int16_t> period(2 * kPeriodFrames);
    mix_periods(*mixer, period.data(), periods);
    std::printf("%lu\n", static_cast<unsigned long>(periods) * kPeriodFrames);
    return 0;
}
