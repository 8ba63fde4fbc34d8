// Streams on "Null Output" with its clock held: the test mixes every period
// and takes every turn of the stream's worker itself, and the tick moves with
// the periods mixed, so what the capture holds is exact however busy the
// machine is.
#pragma once

#include <algorithm>
#include <vector>

#include "sound/null_clock.h"
#include "stream.h"
#include "stream_fixture.h"
#include "system/clock.h"
#include "system/semaphore.h"

class SteppedStreamTest : public StreamTest {
protected:
    // The device mixes 10 ms periods; the player's tick is 20 ms.
    static constexpr uint32_t kPeriodMs = 10;
    static constexpr uint32_t kTickPeriods = 2;
    static constexpr uint32_t kMaxTurns = 100000;

    void SetUp() override {
        platform::hold_null_clock(true);
        platform::hold_tick_count(true);
    }
    void TearDown() override {
        platform::hold_tick_count(false);
        platform::hold_null_clock(false);
    }

    // Opens the device and lets it mix the one period it mixes as it
    // starts, before anything plays.
    void open_device(uint32_t rate = 44100) {
        StreamTest::open_device(rate);
        mix(0);
    }

    // A stream whose own worker has ended, so that only the test takes its
    // turns, as often as its tick says. The exit signal is given back for the
    // stream's teardown.
    vyn_stream *create_stepped(uint32_t tick = kFastTick) {
        vyn_stream *stream = create(tick);
        lock_state(stream);
        stream->exit_request = 1;
        unlock_state(stream);
        wake_worker(stream);
        platform::semaphore_wait(stream->exit_signal);
        platform::semaphore_release(stream->exit_signal);
        return stream;
    }

    // One turn of the worker, with the state lock held as the worker holds it.
    static uint8_t turn(vyn_stream *stream) {
        lock_state(stream);
        stream_turn(stream);
        const uint8_t state = stream->state;
        unlock_state(stream);
        return state;
    }

    static void mix(uint32_t periods) {
        platform::advance_null_clock(periods);
        platform::advance_tick_count(periods * kPeriodMs);
    }

    // Mixes the periods of each turn in `schedule` (the last repeated) and
    // takes a turn after each, until the stream reports stopped.
    bool play_out(vyn_stream *stream, const std::vector<uint32_t> &schedule = {kTickPeriods}) {
        for (uint32_t i = 0; i < kMaxTurns; ++i) {
            if (api().stream_is_stopped(stream) == 1) return true;
            mix(schedule[std::min<size_t>(i, schedule.size() - 1)]);
            turn(stream);
        }
        return false;
    }

    // Opens the item into a new stepped stream and starts it: the first turn
    // starts the buffer.
    vyn_stream *start(const TestMedia &m, uint32_t buffer_ms) {
        vyn_stream *stream = create_stepped();
        EXPECT_EQ(open(stream, media(m), buffer_ms), 0);
        api().stream_play(stream);
        EXPECT_EQ(turn(stream), kStatePlaying);
        return stream;
    }
};
