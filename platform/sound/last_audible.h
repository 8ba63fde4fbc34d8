// When the last audible frame given to a PCM is heard: from the frames given
// since it and the PCM's delay (what it holds that it has not yet played)
// after the latest write, as the PCM plays on at its rate. A device that ends
// waits for that frame, though no longer than its PCM's buffer and stall time
// (pcm_backend.cpp), and for nothing after it: the silence mixed after the
// last sound is dropped.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// One past the last frame of `count` interleaved stereo frames that is not
// silent; 0 when every one is.
uint32_t audible_frames(const int16_t *frames, uint32_t count);

class LastAudible {
public:
    using Clock = std::chrono::steady_clock;

    // A PCM set up at `rate_hz` at `now` that holds nothing; rate 0 for none.
    void restart(uint32_t rate_hz, Clock::time_point now);
    // A period of `frames` goes to the PCM; `audible` is audible_frames() of it.
    void give(uint32_t frames, uint32_t audible);
    // The PCM's delay at `at`, after what was given has been written.
    void delay_at(uint64_t delay_frames, Clock::time_point at);
    // Frames given after the last audible one: silence the PCM may drop.
    uint64_t silent_tail() const { return given_ - audible_end_; }
    // When the last audible frame given is heard: a time already past when
    // it has been, or when nothing audible was given.
    Clock::time_point heard_by() const;

private:
    uint32_t rate_hz_ = 0;
    uint64_t given_ = 0;
    uint64_t audible_end_ = 0;  // one past the last audible frame given, 0 for none
    // Frames the PCM had played at `at_`: below 0 while what it was given
    // waits behind a sound server's latency.
    int64_t played_ = 0;
    Clock::time_point at_{};
};

}  // namespace platform
