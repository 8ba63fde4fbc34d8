/*
 * A 32-bit millisecond tick from the monotonic clock, or, while held, an atomic value that only
 * advance_tick_count moves.
 */
#include "system/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {

std::atomic<bool> tick_held{false};
std::atomic<uint32_t> held_tick{0};

uint32_t running_tick() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

void sleep_ms(uint32_t milliseconds) {
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32_t tick_count() { return tick_held ? held_tick.load() : running_tick(); }

void hold_tick_count(bool held) {
    // The tick is captured only when a running tick becomes held; holding again keeps the frozen
    // value.
    if (held && !tick_held) held_tick = running_tick();
    tick_held = held;
}

// While the tick runs this has no visible effect; the next hold overwrites held_tick.
void advance_tick_count(uint32_t milliseconds) { held_tick += milliseconds; }

}  // namespace platform
