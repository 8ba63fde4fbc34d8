// The audio in every decoder benchmark's media files: stereo at 44100 Hz, a
// long file for the timed decoding and a short one for the external tools'
// start-up cost.
#pragma once

#include <cstdint>
#include <random>

namespace bench {

constexpr uint32_t media_rate_hz = 44100;
constexpr uint32_t media_channels = 2;
constexpr double long_seconds = 180;
constexpr double short_seconds = 1;

// Two tones and some noise, at most half of full scale.
double media_signal(uint64_t frame, uint32_t channel, std::mt19937 &random);

}  // namespace bench
