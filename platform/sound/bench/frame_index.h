// Frames that carry their own index, and the check of a recording of them: a
// sound path that loses, repeats or delays frames shows it in the indices.
#pragma once

#include <cstdint>

namespace platform {

// Writes `count` stereo frames numbered from `first`. Both samples stay in
// 1..32767, so no frame is silent and every frame survives a float path.
void encode_frames(uint64_t first, uint32_t count, int16_t *out);

struct FrameTally {
    bool started = false;
    double first_sound_s = 0;  // when the first frame arrived, steady clock
    double last_sound_s = 0;   // when the frame of the highest index arrived
    uint64_t frames = 0;       // frames that decode to an index
    uint64_t next_index = 0;   // one past the highest index seen
    uint64_t cut = 0;          // frames before the first one that arrived
    uint64_t gaps = 0;         // stretches of silence between frames
    uint64_t gap_frames = 0;
    uint64_t lost = 0;      // indices skipped after the first frame
    uint64_t repeated = 0;  // frames whose index came before
    uint64_t garbled = 0;   // sound that is no frame index
};

class FrameCheck {
public:
    // `total` frames are expected; silence after the last one is no gap.
    explicit FrameCheck(uint64_t total) : total_(total) {}
    // Frames as the monitor recorded them; the first arrived at
    // `first_time_s` and each next one `frame_s` later.
    void add(const int16_t *frames, uint32_t count, double first_time_s, double frame_s);
    const FrameTally &tally() const { return tally_; }

private:
    void sound(uint64_t index, double time_s);

    const uint64_t total_;
    FrameTally tally_;
    uint64_t silence_ = 0;  // silent frames since the last frame index
};

}  // namespace platform
