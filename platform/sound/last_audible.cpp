/*
 * Predicts when the last non-silent frame given to a PCM is heard: give counts frames and marks
 * the audible end, delay_at records how far the PCM had played after each write, and heard_by
 * projects the remaining frames forward at the rate.
 */
#include "last_audible.h"

namespace platform {

uint32_t audible_frames(const int16_t *frames, uint32_t count) {
    for (uint32_t frame = count; frame > 0; --frame)
        if (frames[2 * frame - 2] != 0 || frames[2 * frame - 1] != 0) return frame;
    return 0;
}

void LastAudible::restart(uint32_t rate_hz, Clock::time_point now) {
    *this = LastAudible{};
    rate_hz_ = rate_hz;
    at_ = now;
}

void LastAudible::give(uint32_t frames, uint32_t audible) {
    if (audible > 0) audible_end_ = given_ + audible;
    given_ += frames;
}

void LastAudible::delay_at(uint64_t delay_frames, Clock::time_point at) {
    played_ = static_cast<int64_t>(given_) - static_cast<int64_t>(delay_frames);
    at_ = at;
}

LastAudible::Clock::time_point LastAudible::heard_by() const {
    const int64_t left_frames = static_cast<int64_t>(audible_end_) - played_;
    if (audible_end_ == 0 || left_frames <= 0 || rate_hz_ == 0) return Clock::time_point::min();
    // For example, 4800 frames left at 48000 Hz give 100000 us after at_.
    const int64_t left_us = left_frames * 1'000'000 / rate_hz_;
    return at_ + std::chrono::microseconds(left_us);
}

}  // namespace platform
