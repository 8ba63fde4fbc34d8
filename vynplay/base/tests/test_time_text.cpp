// The time, position and buffer label texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "time_text.h"

namespace {

TEST(TimeText, PlayTime) {
    // 75432 ms gives 75432/60000 = 1 minute, 75 % 60 = 15 seconds and 7543 % 100 = 43 hundredths.
    // Minutes never wrap into hours, so 3600000 shows 60:00.00.
    const std::pair<uint32_t, const char *> cases[] = {
        {0, "0:00.00"},          {999, "0:00.99"},
        {75432, "1:15.43"},      {3600000, "60:00.00"},
        {UINT32_MAX, "71582:47.29"},
    };
    for (const auto &[ms, text] : cases) EXPECT_EQ(vynplay::PlayTimeText(ms), text) << ms;
}

TEST(TimeText, Position) {
    // Hundredths are cut, not rounded, so 59.999 stays 0:59.99. Negative, NaN and infinite inputs
    // all show zero.
    const std::pair<float, const char *> cases[] = {
        {0.0f, "0:00.00"},
        {75.5f, "1:15.50"},
        {3725.25f, "62:05.25"},
        {59.999f, "0:59.99"},
        {-3.0f, "0:00.00"},
        {std::numeric_limits<float>::quiet_NaN(), "0:00.00"},
        {std::numeric_limits<float>::infinity(), "0:00.00"},
    };
    for (const auto &[seconds, text] : cases) EXPECT_EQ(vynplay::PositionText(seconds), text) << seconds;
}

TEST(TimeText, Buffer) {
    // Only the hundreds, tens and ones digits of the position are shown, so 5 gives 0.05 and 100
    // gives 1.00.
    const std::pair<int32_t, const char *> cases[] = {
        {0, "0.00"}, {5, "0.05"}, {20, "0.20"}, {100, "1.00"},
    };
    for (const auto &[position, text] : cases) EXPECT_EQ(vynplay::BufferText(position), text) << position;
}

}  // namespace
