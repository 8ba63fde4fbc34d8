// What the mixer benchmarks play: looping buffers of stereo noise.
#pragma once

#include <cstdint>
#include <memory>

#include "sound/mixer.h"
#include "sound/sound_buffer.h"
#include "sound/sound_handles.h"

namespace bench {

// A buffer holding one second of noise() at rate_hz, playing in a loop at
// -6 dB.
platform::BufferPtr looping_buffer(const std::shared_ptr<platform::Mixer> &mixer, uint32_t rate_hz,
                            uint32_t seed);

// `frames` frames of 16-bit stereo noise at a moderate level, interleaved.
std::unique_ptr<int16_t[]> noise(uint32_t frames, uint32_t seed);

}  // namespace bench
