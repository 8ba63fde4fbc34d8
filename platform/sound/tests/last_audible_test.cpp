// When the last audible frame given to a PCM is heard, from the frames given
// since it and the PCM's delay.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "sound/last_audible.h"

using namespace platform;

namespace {

TEST(LastAudible, IsHeardOnceThePcmHasPlayedItsLastAudibleFrame) {
    using Clock = LastAudible::Clock;
    struct Period {
        uint32_t frames;
        uint32_t audible;
    };
    struct Case {
        const char *name;
        std::vector<Period> before;  // given before the delay is read
        uint64_t delay;
        std::vector<Period> after;  // given after it: a write under way
        int64_t heard_in;           // frames after the reading; 0: already heard
    };
    const Case cases[] = {
        {"nothing audible", {{100, 0}, {100, 0}}, 200, {}, 0},
        {"audible, then silence", {{100, 100}, {100, 0}}, 200, {}, 100},
        {"audible frame played", {{100, 100}, {100, 0}}, 100, {}, 0},
        {"audible within a period", {{100, 30}}, 100, {}, 30},
        {"behind a server's latency", {{100, 30}}, 1000, {}, 930},
        {"a write under way", {{100, 100}}, 50, {{100, 40}}, 90},
        {"silence under way", {{100, 100}}, 50, {{100, 0}}, 50},
    };
    constexpr uint32_t kRate = 1000;  // a frame a millisecond
    const Clock::time_point at = Clock::now();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LastAudible last;
        last.restart(kRate, at - std::chrono::seconds(1));
        for (const Period &p : c.before) last.give(p.frames, p.audible);
        last.delay_at(c.delay, at);
        for (const Period &p : c.after) last.give(p.frames, p.audible);
        if (c.heard_in == 0)
            EXPECT_LE(last.heard_by(), at);
        else
            EXPECT_EQ(last.heard_by(), at + std::chrono::milliseconds(c.heard_in));
    }
}

TEST(LastAudible, AudibleFramesEndAtTheLastFrameThatIsNotSilent) {
    const std::vector<int16_t> silence(8, 0);
    EXPECT_EQ(audible_frames(silence.data(), 4), 0u);
    const std::vector<int16_t> left_in_second = {0, 0, 5, 0, 0, 0, 0, 0};
    EXPECT_EQ(audible_frames(left_in_second.data(), 4), 2u);
    const std::vector<int16_t> right_in_last = {1, 0, 0, 0, 0, 0, 0, -1};
    EXPECT_EQ(audible_frames(right_in_last.data(), 4), 4u);
}

}  // namespace
