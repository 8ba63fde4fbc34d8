// A worker that comes late, a read that stalls, reads that fail and a buffer
// that is lost: the listener hears silence in a gap, never audio from earlier
// and never a jump over item audio, and the stream still ends.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "stepped_stream.h"

namespace {

// The frames heard, silence left out, are the whole item once and in order.
void expect_heard_once(const Frames &heard, const TestMedia &m) {
    const Frames item = audible(item_frames(m, 0, m.frames));
    const Frames got = audible(heard);
    ASSERT_EQ(got.size(), item.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], item[i]) << "heard frame " << i << " of " << got.size();
}

// Periods of 10 ms between turns: on time (2 at a 20 ms tick), late by more
// than the data queued ahead of the cursor covers, and late by more than the
// whole ring.
TEST_F(SteppedStreamTest, LateTurnsGiveSilenceNeverOldOrSkippedAudio) {
    struct Case {
        const char *name;
        uint32_t buffer_ms;
        std::vector<uint32_t> schedule;
    };
    const Case cases[] = {
        {"10 ms blocks, 20 ms tick, turns late", 10, {2, 3, 2, 5, 2, 2, 9, 1, 4, 2, 17, 2, 3}},
        {"10 ms blocks, turns every 30 ms", 10, {3}},
        {"10 ms blocks, turns every 50 ms", 10, {5}},
        {"20 ms blocks, turns late", 20, {2, 7, 2, 2, 11, 3, 2, 6}},
        {"20 ms blocks, turns every 90 ms", 20, {9}},
        {"200 ms blocks, turns 600 and 700 ms late", 200, {2, 2, 60, 2, 2, 70, 2}},
        {"200 ms blocks, a turn later than the ring", 200, {2, 2, 2, 95, 2}},
    };
    for (const uint32_t channels : {2u, 1u}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << channels << " channels");
            open_device();
            const TestMedia m = media_format(channels, channels, 44100, 30000);
            vyn_stream *stream = start(m, c.buffer_ms);
            ASSERT_TRUE(play_out(stream, c.schedule));
            const Frames heard = captured();
            expect_heard_once(heard, m);
            EXPECT_GT(trimmed(heard).size(), m.frames) << "a gap of silence was heard";
            api().stream_destroy(stream);
        }
    }
}

// A read that blocks while the device plays on, for longer than the data
// queued ahead and for longer than the whole ring: the listener hears what
// was decoded before it, then silence, then the rest.
TEST_F(SteppedStreamTest, StalledReadGivesSilenceNeverOldOrSkippedAudio) {
    struct Case {
        uint32_t buffer_ms, stall_periods;
        uint64_t read_at;  // before this frame, in different blocks of the ring
    };
    const Case cases[] = {
        {20, 12, 2649}, {20, 12, 3100}, {20, 12, 4000}, {20, 12, 5200}, {20, 12, 6300},
        {200, 50, 30000}, {200, 70, 30000}, {200, 70, 37000}, {200, 95, 41000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "blocks of " << c.buffer_ms << " ms, a read before frame "
                                        << c.read_at << " stalled for " << c.stall_periods
                                        << " periods");
        open_device();
        TestMedia m = media_format(2, 2, 44100, 60000);
        m.read_at = c.read_at;
        vyn_stream *stream = start(m, c.buffer_ms);

        std::mutex mutex;
        std::condition_variable changed;
        bool reading = false, released = false, turned = false;
        client.on_read = [&] {
            std::unique_lock<std::mutex> hold(mutex);
            reading = true;
            changed.notify_all();
            changed.wait(hold, [&] { return released; });
        };
        // Turns on time, each on a thread of its own, until one of them
        // blocks in the read; the device plays on meanwhile.
        std::thread stalled;
        for (;;) {
            mix(kTickPeriods);
            turned = false;
            std::thread worker([&] {
                turn(stream);
                const std::lock_guard<std::mutex> hold(mutex);
                turned = true;
                changed.notify_all();
            });
            std::unique_lock<std::mutex> hold(mutex);
            changed.wait(hold, [&] { return turned || reading; });
            if (!turned) {
                stalled = std::move(worker);
                break;
            }
            hold.unlock();
            worker.join();
        }
        mix(c.stall_periods);
        {
            const std::lock_guard<std::mutex> hold(mutex);
            released = true;
            changed.notify_all();
        }
        stalled.join();
        client.on_read = nullptr;
        ASSERT_TRUE(play_out(stream));
        const Frames heard = captured();
        expect_heard_once(heard, m);
        EXPECT_GT(trimmed(heard).size(), m.frames) << "the stall is heard as silence";
        api().stream_destroy(stream);
    }
}

// Reads that start failing in the middle end the item: what came before is
// heard once, and the stream reports it has stopped as at a normal end.
TEST_F(SteppedStreamTest, FailingReadsEndTheStream) {
    for (const uint32_t buffer_ms : {10u, 20u, 200u}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << buffer_ms << " ms");
        open_device();
        TestMedia m = media_format(2, 2, 44100, 44100);
        m.fail_after = 10000;
        vyn_stream *stream = start(m, buffer_ms);
        ASSERT_TRUE(play_out(stream));
        EXPECT_EQ(api().stream_is_open(stream), 1u);
        EXPECT_EQ(trimmed(captured()), item_frames(m, 0, 10000));
        api().stream_destroy(stream);
    }
}

// The device opened again under a playing stream loses its buffer: the
// stream stops and says so, as with a closed device.
TEST_F(SteppedStreamTest, LostBufferStopsTheStream) {
    open_device();
    TestMedia m = media_format(2, 2, 44100, 4410);
    m.loop_end = 4410;  // never ends by itself
    vyn_stream *stream = start(m, 20);
    mix(kTickPeriods);
    EXPECT_EQ(turn(stream), kStatePlaying);
    open_device();
    EXPECT_EQ(turn(stream), kStateOpen);
    EXPECT_EQ(api().stream_is_stopped(stream), 1u);
    EXPECT_EQ(api().stream_is_open(stream), 1u);
}

// Streams played millisecond by millisecond through read outages.
class SteppedOutageTest : public SteppedStreamTest {
protected:
    // Opens the item into a new stepped stream of the tick, each decode call
    // reading the file through the client, and asks for Play.
    vyn_stream *play_reading(TestMedia &m, uint32_t tick_ms, uint32_t buffer_ms) {
        open_device();
        m.read_from = 0;
        vyn_stream *stream = create_stepped(tick_ms);
        EXPECT_EQ(open(stream, media(m), buffer_ms), 0);
        api().stream_play(stream);
        return stream;
    }

    // Each millisecond: a period every ten, the tick, the reads, then the
    // turns that fall in it (a hundred at a tick of 0). Reads fail for
    // `outage_ms` from `outage_from`; the process stops for `stopped_ms` at
    // `stopped_at` (the clock jumps, nothing else happens). Returns the
    // millisecond at which the stream reported it had stopped, or 0.
    uint32_t play_through_outage(vyn_stream *stream, uint32_t tick_ms, uint32_t outage_from,
                                 uint32_t outage_ms, uint32_t stopped_at = UINT32_MAX,
                                 uint32_t stopped_ms = 0) {
        uint32_t stopped = 0;
        for (uint32_t now = 0; now < 30000 && stopped == 0; ++now) {
            if (now == stopped_at) platform::advance_tick_count(stopped_ms);
            if (now % kPeriodMs == 0) platform::advance_null_clock(1);
            platform::advance_tick_count(1);
            client.reads_fail = now >= outage_from && now < outage_from + outage_ms;
            const uint32_t turns = tick_ms == 0 ? 100 : (now % tick_ms == 0 ? 1 : 0);
            for (uint32_t i = 0; i < turns; ++i) turn(stream);
            if (api().stream_is_stopped(stream) == 1) stopped = now;
        }
        client.reads_fail = false;
        return stopped;
    }
};

// Reads that fail for a while from just before the second second of play,
// with turns a hundred to a millisecond (a tick of 0), every millisecond,
// every 20 ms and every second:
// an outage shorter than two seconds costs a gap and every frame is heard
// once; a longer one ends the item two seconds after the reads began to fail,
// however many turns came in them.
TEST_F(SteppedOutageTest, ReadOutagesEndTheItemAfterTwoSecondsAtAnyTick) {
    struct Tick {
        uint32_t ms, buffer_ms;
    };
    constexpr uint32_t kOutageFrom = 990;
    constexpr uint32_t kDryEnd = 2000;
    for (const Tick tick : {Tick{0, 10}, Tick{1, 10}, Tick{20, 50}, Tick{1000, 400}}) {
        for (const uint32_t outage : {30u, 100u, 1100u, 3000u}) {
            SCOPED_TRACE(testing::Message() << "tick " << tick.ms << ", an outage of " << outage
                                            << " ms");
            TestMedia m = media_format(2, 2, 44100, 4 * 44100);
            vyn_stream *stream = play_reading(m, tick.ms, tick.buffer_ms);
            const uint32_t stopped_at =
                play_through_outage(stream, tick.ms, kOutageFrom, outage);
            ASSERT_NE(stopped_at, 0u) << "never stopped";
            const Frames heard = captured();
            if (outage < kDryEnd) {
                expect_heard_once(heard, m);
            } else {
                const Frames got = audible(heard);
                EXPECT_GE(got.size(), kOutageFrom * 441 / 10);
                EXPECT_EQ(got, item_frames(m, 0, got.size()));
                EXPECT_GE(stopped_at, kOutageFrom + kDryEnd);
                EXPECT_LE(stopped_at, kOutageFrom + kDryEnd + 2 * tick.ms + 1);
            }
            api().stream_destroy(stream);
        }
    }
}

// The dry end counts only time in which the worker was asking: a process
// stopped for 3 s (the clock jumps, nothing is mixed, no turn comes) during
// a decoder gap shorter than the dry end starts the dry spell afresh at the
// next empty read, at ticks of 0, 20 and 1000 ms; every frame is heard once.
TEST_F(SteppedOutageTest, AStoppedProcessDoesNotCountTowardTheDryEnd) {
    struct Tick {
        uint32_t ms, buffer_ms, outage_ms;
    };
    constexpr uint32_t kOutageFrom = 990, kStoppedAt = 1100, kStoppedMs = 3000;
    // At a tick of 1000 the gap spans two turns, one before the stop and one after.
    for (const Tick tick : {Tick{0, 10, 200}, Tick{20, 50, 200}, Tick{1000, 400, 1500}}) {
        SCOPED_TRACE(testing::Message() << "tick " << tick.ms);
        TestMedia m = media_format(2, 2, 44100, 3 * 44100);
        vyn_stream *stream = play_reading(m, tick.ms, tick.buffer_ms);
        ASSERT_NE(play_through_outage(stream, tick.ms, kOutageFrom, tick.outage_ms, kStoppedAt,
                                      kStoppedMs),
                  0u)
            << "never stopped";
        expect_heard_once(captured(), m);
        api().stream_destroy(stream);
    }
}

}  // namespace
