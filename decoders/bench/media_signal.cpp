/*
 * Each sample is a tone at 0.3 (220 Hz on channel 0, 330 Hz on channel 1), a 3520 Hz tone at 0.15,
 * and noise within ±0.05.
 */
#include "media_signal.h"

#include <cmath>

namespace bench {

double media_signal(uint64_t frame, uint32_t channel, std::mt19937 &random) {
    const double t = static_cast<double>(frame) / media_rate_hz;
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    return 0.3 * std::sin(2 * M_PI * (220 + 110 * channel) * t) +
           0.15 * std::sin(2 * M_PI * 3520 * t) + noise(random);
}

}  // namespace bench
