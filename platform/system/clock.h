// Sleeping and the 32-bit millisecond tick.
#pragma once

#include <cstdint>

namespace platform {

// Sleeps the given milliseconds; 0 only yields.
void sleep_ms(uint32_t milliseconds);
// Monotonic milliseconds, truncated to 32 bits (wraps about every 49.7 days).
uint32_t tick_count();

// Holds the tick (true) or lets it run (false). While held, tick_count()
// stays where it was and moves only by advance_tick_count, so that a test
// decides when time passes for whatever measures it, however threads are
// scheduled.
void hold_tick_count(bool held);
void advance_tick_count(uint32_t milliseconds);

}  // namespace platform
