// What a stream plays, as the device's capture shows it.
#include <thread>

#include "stream_fixture.h"

namespace {

using namespace std::chrono_literals;

struct PlayCase {
    uint32_t channels, bytes, buffer_ms;
    uint64_t frames;
};

// The whole item once, in order, across every block boundary; the end is
// seen and the stream stays open.
TEST_F(StreamTest, PlaysWholeItemOnce) {
    const PlayCase cases[] = {
        {2, 2, 10, 13230}, {1, 1, 10, 13230}, {2, 2, 45, 13230},
        {1, 1, 45, 13230}, {2, 2, 1000, 8820}, {1, 1, 1000, 8820},
    };
    for (const PlayCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << "ch " << c.bytes << "B blocks of "
                                        << c.buffer_ms << " ms");
        open_device();
        const TestMedia m = media_format(c.channels, c.bytes, 44100, c.frames);
        vyn_stream *stream = create();
        ASSERT_EQ(open(stream, media(m), c.buffer_ms), 0);
        EXPECT_EQ(api().stream_is_open(stream), 1u);
        EXPECT_EQ(api().stream_is_stopped(stream), 0u);
        api().stream_play(stream);
        ASSERT_TRUE(wait_stopped(stream));
        EXPECT_EQ(api().stream_is_open(stream), 1u);
        EXPECT_EQ(trimmed(captured()), trimmed(item_frames(m, 0, m.frames)));
        api().stream_destroy(stream);
    }
}

TEST_F(StreamTest, PlayBeforeOpenStartsAfterIt) {
    open_device();
    const TestMedia m = media_format(2, 2, 44100, 4410);
    vyn_stream *stream = create();
    api().stream_play(stream);
    EXPECT_EQ(api().stream_is_stopped(stream), 0u);
    std::this_thread::sleep_for(20ms);  // turns pass with nothing open
    ASSERT_EQ(open(stream, media(m)), 0);
    ASSERT_TRUE(wait_stopped(stream));
    EXPECT_EQ(trimmed(captured()), item_frames(m, 0, m.frames));
}

TEST_F(StreamTest, StopThenPlayResumesWhereItStopped) {
    open_device();
    const TestMedia m = media_format(2, 2, 44100, 17640);
    vyn_stream *stream = create();
    ASSERT_EQ(open(stream, media(m)), 0);
    api().stream_play(stream);
    std::this_thread::sleep_for(100ms);
    api().stream_stop(stream);
    ASSERT_TRUE(wait_stopped(stream));
    std::this_thread::sleep_for(60ms);
    api().stream_play(stream);
    ASSERT_TRUE(wait_stopped(stream));
    const Frames got = captured();
    EXPECT_EQ(audible(got), item_frames(m, 0, m.frames));
    EXPECT_GT(trimmed(got).size(), m.frames);  // the pause is in the middle
}

// pause_all holds a playing stream's buffer stopped and restarts it where
// it was; the stream stays in play meanwhile.
TEST_F(StreamTest, PauseAllHoldsAndRestartsStream) {
    open_device();
    const TestMedia m = media_format(2, 2, 44100, 13230);
    vyn_stream *stream = create();
    ASSERT_EQ(open(stream, media(m)), 0);
    api().stream_play(stream);
    std::this_thread::sleep_for(80ms);
    api().pause_all(client.inst(), 1);
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(api().stream_is_stopped(stream), 0u);
    api().pause_all(client.inst(), 0);
    ASSERT_TRUE(wait_stopped(stream));
    const Frames got = captured();
    EXPECT_EQ(audible(got), item_frames(m, 0, m.frames));
    EXPECT_GT(trimmed(got).size(), m.frames);  // the pause is in the middle
}

TEST_F(StreamTest, LoopRangeRepeatsUntilStopped) {
    open_device();
    const TestMedia m = media_format(2, 2, 44100, 4410);
    vyn_stream *stream = create();
    EXPECT_EQ(api().stream_set_loop(stream, 1000, 2000), 0);  // stored
    // Long blocks keep the ring ahead of the mixer on a loaded machine.
    ASSERT_EQ(open(stream, media(m), 100), 0);
    api().stream_play(stream);
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(api().stream_is_stopped(stream), 0u);
    api().stream_stop(stream);
    ASSERT_TRUE(wait_stopped(stream));
    const Frames got = audible(captured());
    ASSERT_GT(got.size(), 4000u);  // at least two repetitions
    for (size_t i = 0; i < got.size(); ++i) {
        const uint64_t frame = i < 2000 ? i : 1000 + (i - 2000) % 1000;
        ASSERT_EQ(got[i], mixed_frame(m, frame)) << "captured frame " << i;
    }
}

// Values stored while closed take effect from the first block: an end point,
// a position, and seconds converted with the rate of the decoder opened.
TEST_F(StreamTest, StoredPositionAndEndApplyAtOpen) {
    struct Case {
        const char *name;
        uint32_t rate;
        std::function<void(const vyn_api &, vyn_stream *)> store;
        uint64_t first, count;
    };
    const Case cases[] = {
        {"end point", 44100, [](const vyn_api &a, vyn_stream *s) { a.stream_set_end(s, 1000); },
         0, 1000},
        {"position", 44100, [](const vyn_api &a, vyn_stream *s) { a.stream_seek(s, 500); }, 500,
         3910},
        {"seconds at 22050 Hz", 22050,
         [](const vyn_api &a, vyn_stream *s) {
             a.stream_seek(s, 3000);  // replaced by the seconds below
             a.stream_seek_sec(s, 0.05f);
             a.stream_set_end_sec(s, 0.1f);
         },
         1102, 1103},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open_device(c.rate);
        const TestMedia m = media_format(2, 2, c.rate, 4410);
        vyn_stream *stream = create();
        c.store(api(), stream);
        EXPECT_EQ(api().stream_tell(stream), 0u);  // nothing stored is reported
        ASSERT_EQ(open(stream, media(m)), 0);
        api().stream_play(stream);
        ASSERT_TRUE(wait_stopped(stream));
        EXPECT_EQ(trimmed(captured()), item_frames(m, c.first, c.count));
        api().stream_destroy(stream);
    }
}

TEST_F(StreamTest, VolumeSetWhileClosedAppliesAtOpen) {
    open_device();
    const TestMedia m = media_format(2, 2, 44100, 4410);
    vyn_stream *stream = create();
    EXPECT_EQ(api().stream_volume(stream, 0), VYN_DSERR_INVALIDCALL);  // no buffer yet
    ASSERT_EQ(open(stream, media(m)), 0);
    api().stream_play(stream);
    ASSERT_TRUE(wait_stopped(stream));
    EXPECT_TRUE(audible(captured()).empty());
}

}  // namespace
