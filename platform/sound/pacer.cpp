/*
 * Works out when a running count of frames is due, counted from a start time at a given rate.
 */
#include "pacer.h"

#include <thread>

namespace platform {
namespace {

constexpr auto kMaxLag = std::chrono::milliseconds(100);

}  // namespace

Pacer::Clock::time_point Pacer::due(uint32_t frames, uint32_t rate_hz) {
    const auto now = Clock::now();
    // A change of rate starts a new schedule.
    if (!started_ || rate_hz != rate_hz_) {
        started_ = true;
        start_ = now;
        frames_ = 0;
        rate_hz_ = rate_hz;
    }
    frames_ += frames;
    // Whole seconds and the remainder are computed apart: 66150 frames at 44100 Hz give 1 s plus
    // 500 ms.
    const auto due = start_ + std::chrono::seconds(frames_ / rate_hz) +
                     std::chrono::nanoseconds(frames_ % rate_hz * 1'000'000'000 / rate_hz);
    if (now > due + kMaxLag) {
        start_ = now;
        frames_ = 0;
        return now;
    }
    return due;
}

void Pacer::wait(uint32_t frames, uint32_t rate_hz) {
    std::this_thread::sleep_until(due(frames, rate_hz));
}

}  // namespace platform
