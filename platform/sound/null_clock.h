// The clock of "Null Output" as tests may hold it. A device opened while the
// clock is held mixes a period only when advance_null_clock grants one, so
// what its capture holds never depends on how threads are scheduled.
#pragma once

#include <cstdint>

namespace platform {

// Holds the clock (true) or lets it run (false) for the "Null Output"
// devices opened from now on; devices already open keep their clock.
void hold_null_clock(bool held);
bool null_clock_held();

// Lets every open "Null Output" device on the held clock mix `periods` more
// periods, and returns once they are written to its capture. A device mixes
// one period as it starts, before any grant; with 0 periods this waits until
// it has.
void advance_null_clock(uint32_t periods);

// One device's place on the held clock, kept by its backend.
class NullClockGate {
public:
    NullClockGate();
    ~NullClockGate();
    NullClockGate(const NullClockGate &) = delete;
    NullClockGate &operator=(const NullClockGate &) = delete;

    // Called after each period is written: returns when the next one is
    // granted, or at once while the gate is open.
    void wait_for_grant();
    // Opens the gate (the device is stopping its mixer thread).
    void open();
    // Closes it again before the mixer thread starts.
    void close();

private:
    friend void advance_null_clock(uint32_t periods);
    bool settled() const { return open_ || (parked_ && granted_ == 0); }

    uint64_t granted_ = 0;
    bool parked_ = false;
    bool open_ = false;
};

}  // namespace platform
