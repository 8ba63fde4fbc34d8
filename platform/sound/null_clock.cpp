/*
 * Tracks every live NullClockGate in one process-wide record, guarded by a single mutex and
 * condition variable. Each backend parks its gate in wait_for_grant after writing a period.
 * advance_null_clock waits until every gate is settled, meaning open, or parked with no grant
 * left. It then adds grants to the closed gates and waits for them to settle again. Gates register
 * themselves in their constructor and remove themselves in their destructor.
 */
#include "null_clock.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform {
namespace {

struct HeldClock {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    std::vector<NullClockGate *> gates;
};

HeldClock &held_clock() {
    // A function-local static, built on first use, so every caller shares the same record.
    static HeldClock clock;
    return clock;
}

}  // namespace

void hold_null_clock(bool held) {
    HeldClock &clock = held_clock();
    const std::lock_guard<std::mutex> hold(clock.mutex);
    clock.held = held;
}

bool null_clock_held() {
    HeldClock &clock = held_clock();
    const std::lock_guard<std::mutex> hold(clock.mutex);
    return clock.held;
}

void advance_null_clock(uint32_t periods) {
    HeldClock &clock = held_clock();
    std::unique_lock<std::mutex> hold(clock.mutex);
    const auto all_settled = [&clock] {
        return std::all_of(clock.gates.begin(), clock.gates.end(),
                           [](const NullClockGate *gate) { return gate->settled(); });
    };
    // A device that has just started is still writing its first period.
    clock.changed.wait(hold, all_settled);
    for (NullClockGate *gate : clock.gates)
        if (!gate->open_) gate->granted_ += periods;
    clock.changed.notify_all();
    // With periods 2, a gate goes from 2 grants to 1 to 0 and parks, and only then counts as
    // settled.
    clock.changed.wait(hold, all_settled);
}

NullClockGate::NullClockGate() {
    HeldClock &clock = held_clock();
    const std::lock_guard<std::mutex> hold(clock.mutex);
    clock.gates.push_back(this);
}

NullClockGate::~NullClockGate() {
    HeldClock &clock = held_clock();
    const std::lock_guard<std::mutex> hold(clock.mutex);
    clock.gates.erase(std::find(clock.gates.begin(), clock.gates.end(), this));
    // Waiters that were waiting for this gate to settle check again without it.
    clock.changed.notify_all();
}

void NullClockGate::wait_for_grant() {
    HeldClock &clock = held_clock();
    std::unique_lock<std::mutex> hold(clock.mutex);
    parked_ = true;
    // Wakes advance_null_clock, which may be waiting for this gate to park.
    clock.changed.notify_all();
    clock.changed.wait(hold, [this] { return granted_ > 0 || open_; });
    parked_ = false;
    if (granted_ > 0) --granted_;
}

void NullClockGate::open() {
    HeldClock &clock = held_clock();
    const std::lock_guard<std::mutex> hold(clock.mutex);
    open_ = true;
    clock.changed.notify_all();
}

void NullClockGate::close() {
    HeldClock &clock = held_clock();
    const std::lock_guard<std::mutex> hold(clock.mutex);
    open_ = false;
    // Leftover grants are dropped, so the next run starts with none.
    granted_ = 0;
}

}  // namespace platform
