// The worker against a client that holds the state lock, what wakes it and
// what it does once woken, and teardown of playing streams.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sound/dsound.h"
#include "sound/null_clock.h"
#include "stream.h"
#include "stream_fixture.h"
#include "system/clock.h"

namespace {

using namespace std::chrono_literals;

// A tick no test outlasts: whatever the worker does comes from a wake.
constexpr uint32_t kHourTick = 3600 * 1000;

bool playing(vyn_stream *stream) {
    lock_state(stream);
    const bool started = stream->state == kStatePlaying;
    unlock_state(stream);
    return started;
}

// Whether the decoder has ended: nothing more will be written to the ring.
bool end_reached(vyn_stream *stream) {
    lock_state(stream);
    const bool ended = stream->end_reached != 0;
    unlock_state(stream);
    return ended;
}

// Whole periods of data the stream's buffer holds ahead of its cursor.
uint32_t buffered_periods(vyn_stream *stream) {
    lock_state(stream);
    uint32_t play = 0, write = 0;
    stream->buffer->GetCurrentPosition(&play, &write);
    const uint32_t ring = kRingBlocks * stream->block_bytes;
    const uint32_t ahead = (write + ring - play) % ring;
    unlock_state(stream);
    return ahead / (441 * 4);
}

// While a client holds the state lock the worker touches nothing, even
// though the item ends meanwhile; it picks up again when the lock is free.
TEST_F(StreamTest, WorkerSkipsTicksWhileStateLockIsHeld) {
    open_device();
    vyn_stream *stream = create();
    ASSERT_EQ(open(stream, media(media_format(2, 2, 44100, 2205)), 20), 0);
    api().stream_play(stream);
    ASSERT_TRUE(wait_until([&] { return playing(stream); }));

    lock_state(stream);
    const uint8_t next_block = stream->next_block;
    const std::vector<uint8_t> filled(stream->filled, stream->filled + kRingBlocks);
    std::this_thread::sleep_for(200ms);  // 100 ticks; the item lasts 50 ms
    EXPECT_EQ(stream->state, kStatePlaying);
    EXPECT_EQ(stream->next_block, next_block);
    EXPECT_EQ(std::vector<uint8_t>(stream->filled, stream->filled + kRingBlocks), filled);
    EXPECT_EQ(api().stream_is_stopped(stream), 0u);
    unlock_state(stream);

    EXPECT_TRUE(wait_stopped(stream));
}

// A request wakes the worker, which carries it out to its end in the same
// turn: with a tick of an hour, an open and a close by request, a Play, a
// Stop, a Play after a seek, and a reopen asked while playing (carried out
// once the stop comes: stop, close, open) are each done without waiting for
// the tick.
TEST_F(StreamTest, RequestsAreCarriedOutAtOnceWhateverTheTick) {
    open_device();
    const TestMedia m = media_format(2, 2, 44100, 10 * 44100);
    const std::string first = media(m, "first.test"), second = media(m, "second.test");
    const std::string plugin = test_plugin_path();
    vyn_stream *stream = create(kHourTick);
    const auto is_open = [&] { return api().stream_is_open(stream) == 1; };
    api().stream_request_open(stream, first.c_str(), plugin.c_str(), 20, 0, 0);
    ASSERT_TRUE(wait_until(is_open));
    api().stream_play(stream);
    ASSERT_TRUE(wait_until([&] { return playing(stream); }));
    api().stream_stop(stream);
    ASSERT_TRUE(wait_stopped(stream));
    api().stream_seek(stream, 0);
    api().stream_play(stream);
    ASSERT_TRUE(wait_until([&] { return playing(stream); }));

    api().stream_request_open(stream, second.c_str(), plugin.c_str(), 20, 0, 0);
    api().stream_stop(stream);
    ASSERT_TRUE(wait_until(is_open));
    EXPECT_EQ(client.opens_of(second), 1);
    api().stream_request_close(stream);
    EXPECT_TRUE(wait_until([&] { return !is_open(); }));
    api().stream_destroy(stream);
}

// Requests that wait on something other than the worker are carried out as
// soon as it comes, at a tick of an hour: an open asked for before the
// device opens, once it opens; and a Play after the item has ended reports
// the stream stopped at once, though its buffer has nothing to play and so
// never wakes the worker.
TEST_F(StreamTest, RequestsThatWaitAreCarriedOutOnceTheyCan) {
    const std::string item = media(media_format(2, 2, 44100, 441));
    vyn_stream *stream = create(kHourTick);
    api().stream_request_open(stream, item.c_str(), test_plugin_path().c_str(), 20, 0, 0);
    std::this_thread::sleep_for(20ms);  // the worker has tried, without a device
    open_device();
    ASSERT_TRUE(wait_until([&] { return api().stream_is_open(stream) == 1; }));

    api().stream_play(stream);
    ASSERT_TRUE(wait_stopped(stream));
    api().stream_play(stream);  // at the end: nothing more to play
    EXPECT_TRUE(wait_stopped(stream));
    api().stream_destroy(stream);
}

// A seek made once the decoder's end is noted, while the buffer still plays
// its last data, gives the ring more to play at once: the worker is woken to
// refill, without waiting for the buffer to drain. The device's clock is
// held, so nothing plays meanwhile.
TEST_F(StreamTest, ASeekAfterTheEndIsNotedRefillsAtOnce) {
    platform::hold_null_clock(true);
    open_device();
    platform::advance_null_clock(0);  // the period mixed as the device starts
    vyn_stream *stream = create(kHourTick);
    ASSERT_EQ(open(stream, media(media_format(2, 2, 44100, 4410)), 200), 0);  // half a block
    api().stream_play(stream);
    ASSERT_TRUE(wait_until([&] { return playing(stream) && end_reached(stream); }));
    const uint32_t before = buffered_periods(stream);
    ASSERT_LE(before, 10u);
    api().stream_seek(stream, 0);
    // The item's 100 ms again, behind what was there.
    EXPECT_TRUE(wait_until([&] { return buffered_periods(stream) >= before + 10; }));
    api().stream_destroy(stream);
    platform::hold_null_clock(false);
}

// Destroying a stream that would play for ever, while its worker runs and
// the device plays it, gives back every block: ring buffer, decoder,
// plug-in, record. The device's clock is held, so that exactly the periods
// granted are heard.
TEST_F(StreamTest, DestroyOfPlayingStreamReleasesEverything) {
    constexpr uint32_t kHeardPeriods = 30;  // 300 ms, more than the 200 ms blocks
    platform::hold_null_clock(true);
    open_device();
    platform::advance_null_clock(0);  // the period mixed as the device starts
    TestMedia m = media_format(2, 2, 44100, 4410);
    m.loop_begin = 0;
    m.loop_end = 4410;  // honoured by a stream: it never ends
    vyn_stream *stream = create(20);
    ASSERT_EQ(open(stream, media(m), 200), 0);
    api().stream_play(stream);
    ASSERT_TRUE(wait_until([&] { return playing(stream); }));
    for (uint32_t i = 0; i < kHeardPeriods; ++i) {
        // The worker refills on its own; each period waits for the one before.
        ASSERT_TRUE(wait_until([&] { return buffered_periods(stream) > 0; }));
        platform::advance_null_clock(1);
    }
    EXPECT_EQ(api().stream_is_stopped(stream), 0u);

    api().stream_destroy(stream);
    EXPECT_EQ(client.live_blocks(), 1u);  // the instance alone
    EXPECT_FALSE(plugin_still_loaded("testplugin"));
    platform::hold_null_clock(false);
    const Frames heard = audible(captured());
    ASSERT_EQ(heard.size(), kHeardPeriods * 441u);
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], mixed_frame(m, i % 4410)) << "heard frame " << i;
}

// Without a device the ring cannot go on: the buffer's stop wakes the
// worker, which stops the stream.
TEST_F(StreamTest, DeviceCloseStopsPlayingStream) {
    open_device();
    TestMedia m = media_format(2, 2, 44100, 4410);
    m.loop_end = 4410;
    vyn_stream *stream = create(kHourTick);
    ASSERT_EQ(open(stream, media(m)), 0);
    api().stream_play(stream);
    ASSERT_TRUE(wait_until([&] { return playing(stream); }));
    api().device_close(client.inst());
    EXPECT_TRUE(wait_stopped(stream));
    EXPECT_EQ(api().stream_is_open(stream), 1u);
}

// The block the ring's next fill writes.
uint8_t next_block(vyn_stream *stream) {
    lock_state(stream);
    const uint8_t block = stream->next_block;
    unlock_state(stream);
    return block;
}

// A worker woken while a client holds the state lock sleeps until the client
// lets go of it, and then takes its turn: the voice has left a block, and
// the block is refilled, though nothing moves any more.
TEST_F(StreamTest, AWorkerThatFindsTheStateLockBusyTakesItsTurnWhenItIsFree) {
    platform::hold_null_clock(true);
    open_device();
    platform::advance_null_clock(0);
    vyn_stream *stream = create(kHourTick);
    ASSERT_EQ(open(stream, media(media_format(2, 2, 44100, 44100)), 20), 0);
    api().stream_play(stream);
    ASSERT_TRUE(wait_until([&] { return playing(stream); }));
    ASSERT_EQ(next_block(stream), 3u);  // the open filled three blocks
    lock_state(stream);
    platform::advance_null_clock(3);  // 30 ms: the first block (883 frames) is left
    EXPECT_TRUE(wait_until([&] { return stream->worker_waiting != 0; }));
    unlock_state(stream);
    EXPECT_TRUE(wait_until([&] { return next_block(stream) == 0; }));  // the fourth is filled
    platform::hold_null_clock(false);
    api().stream_destroy(stream);
}

// Whether the stream's buffer has played all that was written to it.
bool buffer_drained(vyn_stream *stream) {
    const BufferLock lock(stream);
    uint32_t status = 0;
    return lock.buffer()->GetStatus(&status) == platform::DS_OK &&
           (status & platform::DSBSTATUS_DRAINED) != 0;
}

// With a tick of an hour the worker is woken only by its buffer: each block
// the voice leaves is refilled, and the drain after the last one stops the
// stream. The device's clock is held, and each period is granted once the
// worker has refilled, so every frame is heard once, in order, without a gap;
// once the last frame is played no more are granted, and the stop must come
// from the drain's wake alone.
TEST_F(StreamTest, WakesFromTheBufferAloneCarryAStreamToItsEnd) {
    platform::hold_null_clock(true);
    open_device();
    platform::advance_null_clock(0);  // the period mixed as the device starts
    const TestMedia m = media_format(2, 2, 44100, 22050);  // 25 blocks of 20 ms
    vyn_stream *stream = create(kHourTick);
    ASSERT_EQ(open(stream, media(m), 20), 0);
    api().stream_play(stream);
    ASSERT_TRUE(wait_until([&] { return playing(stream); }));
    for (uint32_t period = 0; !(end_reached(stream) && buffer_drained(stream)); ++period) {
        ASSERT_LT(period, 200u) << "the stream never ended";  // the item is 50 periods
        ASSERT_TRUE(wait_until([&] { return end_reached(stream) || buffered_periods(stream) > 0; }));
        platform::advance_null_clock(1);
    }
    EXPECT_TRUE(wait_stopped(stream));
    platform::hold_null_clock(false);
    EXPECT_EQ(trimmed(captured()), item_frames(m, 0, m.frames));
    api().stream_destroy(stream);
}

// A worker asks its decoder again only when there may be something to get.
// Once the decoder has said it ended, the worker sleeps (here for good: the
// device's clock is held, so the voice never moves) whatever its tick, and
// the drain of the last block wakes it to stop the stream. While reads fail
// without an end, it asks every tick, and the item plays on once they work
// again (the tick count is held, so the outage never reaches the dry end).
TEST_F(StreamTest, TheWorkerAsksItsDecoderOnlyWhileItMayGiveMore) {
    std::atomic<int> reads{0};
    client.on_read = [&reads] { ++reads; };
    {
        SCOPED_TRACE("the decoder ended");
        platform::hold_null_clock(true);
        open_device();
        platform::advance_null_clock(0);
        TestMedia m = media_format(2, 2, 44100, 1000);  // a block and a bit at 20 ms
        m.read_from = 0;  // every decode call reads the file through the client
        vyn_stream *stream = create(1);
        ASSERT_EQ(open(stream, media(m), 20), 0);
        api().stream_play(stream);
        ASSERT_TRUE(wait_until([&] { return playing(stream); }));
        const int asked = reads;
        std::this_thread::sleep_for(100ms);  // a hundred ticks
        EXPECT_EQ(reads, asked);
        platform::advance_null_clock(3);  // plays the 1000 frames
        EXPECT_TRUE(wait_stopped(stream));
        platform::hold_null_clock(false);
        api().stream_destroy(stream);
        api().device_close(client.inst());
    }
    {
        SCOPED_TRACE("reads fail for a while");
        platform::hold_tick_count(true);
        open_device();
        TestMedia m = media_format(2, 2, 44100, 44100);
        m.read_from = 4410;
        vyn_stream *stream = create(20);
        ASSERT_EQ(open(stream, media(m), 20), 0);
        client.reads_fail = true;
        reads = 0;
        api().stream_play(stream);
        ASSERT_TRUE(wait_until([&] { return reads >= 5; }));  // asked, again and again
        client.reads_fail = false;
        EXPECT_TRUE(wait_stopped(stream));
        platform::hold_tick_count(false);
        EXPECT_EQ(audible(captured()), audible(item_frames(m, 0, m.frames)));
        api().stream_destroy(stream);
    }
    client.on_read = nullptr;
}

// Reads that fail for two seconds of asking end the item; while the rest
// plays out the worker no longer asks at its tick, only when the buffer
// wakes it, and an ask that late does not start the dry spell afresh: the
// drain stops the stream. The tick count and the device's clock are held,
// and the tick moves only between the worker's asks.
TEST_F(StreamTest, TheDryEndStandsWhileTheRestPlaysOut) {
    std::atomic<int> reads{0};
    // The open reads the item's description (twice), decodes two blocks
    // without reads and asks for the third in vain.
    client.on_read = [this, &reads] {
        if (++reads > 2) client.reads_fail = true;
    };
    platform::hold_tick_count(true);
    platform::hold_null_clock(true);
    open_device();
    platform::advance_null_clock(0);
    TestMedia m = media_format(2, 2, 44100, 44100);
    m.read_from = 2 * 883;  // from the third block on, every decode reads the file
    vyn_stream *stream = create(20);
    ASSERT_EQ(open(stream, media(m), 20), 0);
    ASSERT_EQ(reads, 3);
    api().stream_play(stream);
    for (uint32_t asked_ms = 0; asked_ms <= 2000; asked_ms += 100) {
        const int before = reads;
        ASSERT_TRUE(wait_until([&] { return reads > before; }));
        platform::advance_tick_count(100);
    }
    ASSERT_TRUE(wait_until([&] { return end_reached(stream); }));
    platform::advance_tick_count(1000);  // the rest plays for a while
    for (uint32_t period = 0; period < 20 && api().stream_is_stopped(stream) == 0; ++period)
        platform::advance_null_clock(1);
    EXPECT_TRUE(wait_stopped(stream));
    client.reads_fail = false;
    platform::hold_null_clock(false);
    platform::hold_tick_count(false);
    api().stream_destroy(stream);
    client.on_read = nullptr;
}

// Streams made, asked to play (and every fourth to open a file first),
// stopped and destroyed on four threads, at every kind of tick, while
// another thread closes and opens the device again and again: every destroy
// returns, whatever its worker was doing, and nothing is left behind. The
// thread sanitizer watches as well.
TEST_F(StreamTest, DestroysWhileOtherThreadsRequestAndReopenTheDevice) {
    open_device();
    ::unsetenv("VYNOUT_CAPTURE");  // the device's many opens write nothing
    TestMedia m = media_format(2, 2, 44100, 4410);
    m.loop_end = 4410;
    const std::string file = media(m), plugin = test_plugin_path();
    constexpr uint32_t kTicks[] = {0, 1, 20, 1000, kHourTick};
    // Under the thread sanitizer each cycle costs ten times as much.
#ifdef __SANITIZE_THREAD__
    constexpr int kCycles = 100;
#else
    constexpr int kCycles = 500;
#endif
    constexpr int kClients = 4;
    std::atomic<bool> clients_done{false};
    std::thread device([&] {
        while (!clients_done) {
            api().device_close(client.inst());
            api().device_open(client.inst(), "Null Output", 2, 16, 44100, nullptr, 2);
            std::this_thread::sleep_for(10ms);
        }
    });
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; i < kCycles; ++i) {
                vyn_stream *stream = api().stream_create(client.inst(), kTicks[(i + c) % 5]);
                if (stream == nullptr) continue;
                if (i % 4 == c) api().stream_request_open(stream, file.c_str(), plugin.c_str(), 20, 0, 0);
                api().stream_play(stream);
                if (i % 3 == 0) std::this_thread::yield();
                if (i % 2 == 0) api().stream_stop(stream);
                api().stream_destroy(stream);
            }
        });
    }
    for (std::thread &thread : clients) thread.join();
    clients_done = true;
    device.join();
    EXPECT_EQ(client.live_blocks(), 1u);  // the instance alone
    EXPECT_FALSE(plugin_still_loaded("testplugin"));
}

// Streams whose workers open their files by request while the client opens
// the device again and again: each worker finds the device open or closed,
// never half made (the thread sanitizer checks how it is published); an open
// that found it closed fails, and one requested once it stays open succeeds.
TEST_F(StreamTest, WorkersOpeningFilesWhileTheDeviceIsOpenedAgain) {
    open_device();
    const std::string file = media(media_format(2, 2, 44100, 4410));
    const std::string plugin = test_plugin_path();
    std::vector<vyn_stream *> streams;
    for (int i = 0; i < 4; ++i) streams.push_back(create(0));
    for (int round = 0; round < 20; ++round) {
        for (vyn_stream *stream : streams)
            api().stream_request_open(stream, file.c_str(), plugin.c_str(), 20, 0, 0);
        open_device();
    }
    for (vyn_stream *stream : streams) {
        api().stream_request_open(stream, file.c_str(), plugin.c_str(), 20, 0, 0);
        EXPECT_TRUE(wait_until([&] { return api().stream_is_open(stream) == 1; }));
    }
    for (vyn_stream *stream : streams) api().stream_destroy(stream);
}

TEST_F(StreamTest, InstanceDestroyTearsDownPlayingStreams) {
    open_device();
    TestMedia m = media_format(2, 2, 44100, 4410);
    m.loop_end = 4410;
    for (int i = 0; i < 3; ++i) {
        vyn_stream *stream = create(i == 0 ? 0 : kFastTick);  // tick 0 only yields
        ASSERT_EQ(open(stream, media(m, "item" + std::to_string(i))), 0);
        api().stream_play(stream);
        ASSERT_TRUE(wait_until([&] { return playing(stream); }));
    }
    client.destroy();
    EXPECT_EQ(client.live_blocks(), 0u);
    EXPECT_FALSE(plugin_still_loaded("testplugin"));
}

}  // namespace
