// The worker against a client that holds the state lock, and teardown of
// playing streams.
#include <chrono>
#include <thread>
#include <vector>

#include "sound/dsound.h"
#include "sound/null_clock.h"
#include "stream.h"
#include "stream_fixture.h"

namespace {

using namespace std::chrono_literals;

bool playing(vyn_stream *stream) {
    lock_state(stream);
    const bool started = stream->state == kStatePlaying;
    unlock_state(stream);
    return started;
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

// Destroying a stream that would play for ever, while its worker runs and
// the device plays it, gives back every block: ring buffer, decoder,
// plug-in, record. The device's clock is held, so that exactly the periods
// granted are heard.
// A request ends the worker's sleep: with a tick of an hour, a Play, a Stop
// and a Play after a seek are each carried out without waiting for it.
TEST_F(StreamTest, RequestsWakeTheWorkerWhateverItsTick) {
    open_device();
    vyn_stream *stream = create(3600 * 1000);
    ASSERT_EQ(open(stream, media(media_format(2, 2, 44100, 10 * 44100))), 0);
    api().stream_play(stream);
    ASSERT_TRUE(wait_until([&] { return playing(stream); }));
    api().stream_stop(stream);
    ASSERT_TRUE(wait_stopped(stream));
    api().stream_seek(stream, 0);
    api().stream_play(stream);
    EXPECT_TRUE(wait_until([&] { return playing(stream); }));
    api().stream_destroy(stream);
}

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

// Without a device the ring cannot go on: the worker stops at its next turn.
TEST_F(StreamTest, DeviceCloseStopsPlayingStream) {
    open_device();
    TestMedia m = media_format(2, 2, 44100, 4410);
    m.loop_end = 4410;
    vyn_stream *stream = create();
    ASSERT_EQ(open(stream, media(m)), 0);
    api().stream_play(stream);
    ASSERT_TRUE(wait_until([&] { return playing(stream); }));
    api().device_close(client.inst());
    EXPECT_TRUE(wait_stopped(stream));
    EXPECT_EQ(api().stream_is_open(stream), 1u);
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
