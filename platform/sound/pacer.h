// Keeps a sink that takes data at once to the pace of the monotonic clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

class Pacer {
public:
    using Clock = std::chrono::steady_clock;

    // Forgets the schedule; the next wait starts a new one.
    void reset() { started_ = false; }
    // When `frames` more frames at `rate_hz` are due. After a stall longer
    // than a few periods the schedule starts again from now (the answer)
    // instead of rushing to catch up.
    Clock::time_point due(uint32_t frames, uint32_t rate_hz);
    // Sleeps until then.
    void wait(uint32_t frames, uint32_t rate_hz);

private:
    bool started_ = false;
    Clock::time_point start_;
    uint64_t frames_ = 0;
    uint32_t rate_hz_ = 0;
};

}  // namespace platform
