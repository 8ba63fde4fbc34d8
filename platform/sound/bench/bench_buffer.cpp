/*
 * Builds the mixer benchmarks' input: noise() fills a seeded generator's interleaved 16-bit stereo
 * samples, and looping_buffer() copies one second of them into a secondary buffer made on the
 * mixer, then starts it looping quietly.
 */
#include "bench_buffer.h"

#include <cstring>
#include <random>

using namespace platform;

namespace bench {

std::unique_ptr<int16_t[]> noise(uint32_t frames, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(-4000, 4000);
    // Two samples per frame; widening to size_t keeps 2 * frames from overflowing 32 bits.
    auto samples = std::make_unique<int16_t[]>(2 * size_t{frames});
    for (size_t i = 0; i < 2 * size_t{frames}; ++i) samples[i] = static_cast<int16_t>(level(random));
    return samples;
}

BufferPtr looping_buffer(const std::shared_ptr<Mixer> &mixer, uint32_t rate_hz, uint32_t seed) {
    // Block align 4 is two channels of two bytes, so a second is rate_hz * 4 bytes.
    const WaveFormat format{WAVE_FORMAT_PCM, 2, rate_hz, rate_hz * 4, 4, 16, 0};
    const std::unique_ptr<int16_t[]> samples = noise(rate_hz, seed);
    // The buffer holds exactly one second, the same bytes noise(rate_hz) produced, so the
    // whole-buffer lock below copies all of them.
    const BufferDesc desc{36, 0, rate_hz * 4, 0, &format};
    SoundBuffer *made = nullptr;
    SecondaryBuffer::create(mixer, desc, &made);
    BufferPtr buffer(made);
    void *data = nullptr;
    uint32_t bytes = 0;
    buffer->Lock(0, 0, &data, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    std::memcpy(data, samples.get(), bytes);
    buffer->Unlock(data, bytes, nullptr, 0);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    buffer->SetVolume(-600);
    return buffer;
}

}  // namespace bench
