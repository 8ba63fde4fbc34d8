/*
 * encode_frames writes each frame's index as two base-32767 digits, each plus one; FrameCheck::add
 * decodes recorded frames back into indices, counting silent and garbled ones. FrameCheck::sound
 * keeps the highest index seen and counts losses, repeats and gaps against it.
 */
#include "frame_index.h"

namespace platform {
namespace {

constexpr uint64_t kBase = 32767;

}  // namespace

void encode_frames(uint64_t first, uint32_t count, int16_t *out) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t index = first + i;
        // For index 40000: left = 1 + 7233 = 7234, right = 1 + 1 = 2.
        out[2 * i] = static_cast<int16_t>(1 + index % kBase);
        out[2 * i + 1] = static_cast<int16_t>(1 + index / kBase % kBase);
    }
}

void FrameCheck::add(const int16_t *frames, uint32_t count, double first_time_s,
                     double frame_s) {
    for (uint32_t i = 0; i < count; ++i) {
        const int16_t left = frames[2 * i];
        const int16_t right = frames[2 * i + 1];
        if (left == 0 && right == 0) {
            ++silence_;
            continue;
        }
        if (left < 1 || right < 1) {
            ++tally_.garbled;
            continue;
        }
        // Inverse of encode_frames: (2 - 1) * 32767 + 7233 gives back 40000.
        const uint64_t index = static_cast<uint64_t>(right - 1) * kBase + (left - 1);
        sound(index, first_time_s + i * frame_s);
    }
}

void FrameCheck::sound(uint64_t index, double time_s) {
    if (!tally_.started) {
        tally_.started = true;
        tally_.first_sound_s = time_s;
        tally_.cut = index;
        tally_.next_index = index;
    } else if (silence_ > 0 && tally_.next_index < total_) {
        ++tally_.gaps;
        tally_.gap_frames += silence_;
    }
    silence_ = 0;
    ++tally_.frames;
    // A repeat leaves next_index and last_sound_s where they were.
    if (index < tally_.next_index) {
        ++tally_.repeated;
        return;
    }
    // With next_index 10 and index 13, three indices are counted lost.
    tally_.lost += index - tally_.next_index;
    tally_.next_index = index + 1;
    tally_.last_sound_s = time_s;
}

}  // namespace platform
