// The texts of the player's time and buffer labels.
#pragma once

#include <cstdint>
#include <string>

namespace vynplay {

// Elapsed play time "m:ss.hh" from milliseconds; minutes are not wrapped.
std::string PlayTimeText(uint32_t milliseconds);

// A position "m:ss.hh" from seconds, each part truncated.
std::string PositionText(float seconds);

// The buffer slider's position (hundredths of a second) as "s.hh".
std::string BufferText(int32_t position);

}  // namespace vynplay
