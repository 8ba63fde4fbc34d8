// The worker against a client that holds the state lock, and teardown of
// playing streams.
#include <chrono>
#include <thread>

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

// Destroying a stream that would play for ever gives back every block: ring
// buffer, decoder, plug-in, record.
TEST_F(StreamTest, DestroyOfPlayingStreamReleasesEverything) {
    constexpr uint32_t kTick = 100;
    open_device();
    TestMedia m = media_format(2, 2, 44100, 4410);
    m.loop_begin = 0;
    m.loop_end = 4410;  // honoured by a stream: it never ends
    vyn_stream *stream = create(kTick);
    ASSERT_EQ(open(stream, media(m), 2 * kTick), 0);  // blocks outlast the tick
    api().stream_play(stream);
    ASSERT_TRUE(wait_until([&] { return playing(stream); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kTick));
    EXPECT_EQ(api().stream_is_stopped(stream), 0u);

    api().stream_destroy(stream);
    EXPECT_EQ(client.live_blocks(), 1u);  // the instance alone
    EXPECT_FALSE(plugin_still_loaded("testplugin"));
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

TEST_F(StreamTest, InstanceDestroyTearsDownPlayingStreams) {
    open_device();
    TestMedia m = media_format(2, 2, 44100, 4410);
    m.loop_end = 4410;
    for (int i = 0; i < 3; ++i) {
        vyn_stream *stream = create(i == 0 ? 0 : kFastTick);  // tick 0 only yields
        ASSERT_EQ(open(stream, media(m, "item" + std::to_string(i))), 0);
        api().stream_play(stream);
    }
    std::this_thread::sleep_for(50ms);
    client.destroy();
    EXPECT_EQ(client.live_blocks(), 0u);
    EXPECT_FALSE(plugin_still_loaded("testplugin"));
}

}  // namespace
