// Sleeping and the 32-bit millisecond tick.
#pragma once

#include <cstdint>

namespace platform {

// Sleeps the given milliseconds; 0 only yields.
void sleep_ms(uint32_t milliseconds);
// Monotonic milliseconds, truncated to 32 bits (wraps about every 49.7 days).
uint32_t tick_count();

}  // namespace platform
