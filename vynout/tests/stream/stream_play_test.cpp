// What a stream plays, as the device's capture shows it. The clock is held,
// so every comparison is exact; a real-time smoke test at the end plays with
// the stream's own worker.
#include "stepped_stream.h"

namespace {

struct PlayCase {
    uint32_t channels, bytes, buffer_ms;
    uint64_t frames;
};

// The whole item once, in order, across every block boundary and the ring's
// wrap; the end is seen and the stream stays open.
TEST_F(SteppedStreamTest, PlaysWholeItemOnce) {
    const PlayCase cases[] = {
        {2, 2, 10, 13230}, {1, 1, 10, 13230}, {2, 2, 20, 13230}, {2, 2, 45, 13230},
        {1, 1, 45, 13230}, {2, 2, 200, 44100}, {1, 1, 1000, 8820},
    };
    for (const PlayCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << "ch " << c.bytes << "B blocks of "
                                        << c.buffer_ms << " ms");
        open_device();
        const TestMedia m = media_format(c.channels, c.bytes, 44100, c.frames);
        vyn_stream *stream = start(m, c.buffer_ms);
        EXPECT_EQ(api().stream_is_stopped(stream), 0u);
        ASSERT_TRUE(play_out(stream));
        EXPECT_EQ(api().stream_is_open(stream), 1u);
        EXPECT_EQ(trimmed(captured()), trimmed(item_frames(m, 0, m.frames)));
        api().stream_destroy(stream);
    }
}

TEST_F(SteppedStreamTest, PlayBeforeOpenStartsAfterIt) {
    open_device();
    const TestMedia m = media_format(2, 2, 44100, 4410);
    vyn_stream *stream = create_stepped();
    api().stream_play(stream);
    EXPECT_EQ(api().stream_is_stopped(stream), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(turn(stream), kStateIdle);  // nothing open
    ASSERT_EQ(open(stream, media(m)), 0);
    EXPECT_EQ(turn(stream), kStatePlaying);
    ASSERT_TRUE(play_out(stream));
    EXPECT_EQ(trimmed(captured()), item_frames(m, 0, m.frames));
}

TEST_F(SteppedStreamTest, StopThenPlayResumesWhereItStopped) {
    open_device();
    const TestMedia m = media_format(2, 2, 44100, 17640);
    vyn_stream *stream = start(m, 20);
    for (int i = 0; i < 5; ++i) {
        mix(kTickPeriods);
        turn(stream);
    }
    api().stream_stop(stream);
    EXPECT_EQ(turn(stream), kStateOpen);
    EXPECT_EQ(api().stream_is_stopped(stream), 1u);
    mix(6);
    api().stream_play(stream);
    EXPECT_EQ(turn(stream), kStatePlaying);
    ASSERT_TRUE(play_out(stream));
    const Frames got = captured();
    EXPECT_EQ(trimmed(got), [&] {
        // 100 ms heard, 60 ms of silence, then the rest.
        Frames expected = item_frames(m, 0, 4410);
        expected.resize(expected.size() + 2646, Frame{});
        const Frames rest = item_frames(m, 4410, m.frames - 4410);
        expected.insert(expected.end(), rest.begin(), rest.end());
        return expected;
    }());
}

// pause_all holds a playing stream's buffer stopped and restarts it where
// it was; the stream stays in play meanwhile.
TEST_F(SteppedStreamTest, PauseAllHoldsAndRestartsStream) {
    open_device();
    const TestMedia m = media_format(2, 2, 44100, 13230);
    vyn_stream *stream = start(m, 20);
    for (int i = 0; i < 4; ++i) {
        mix(kTickPeriods);
        turn(stream);
    }
    api().pause_all(client.inst(), 1);
    for (int i = 0; i < 4; ++i) {
        mix(kTickPeriods);
        turn(stream);
    }
    EXPECT_EQ(api().stream_is_stopped(stream), 0u);
    api().pause_all(client.inst(), 0);
    ASSERT_TRUE(play_out(stream));
    const Frames got = captured();
    EXPECT_EQ(audible(got), item_frames(m, 0, m.frames));
    EXPECT_EQ(trimmed(got).size(), m.frames + 3528);  // the 80 ms pause in the middle
}

TEST_F(SteppedStreamTest, LoopRangeRepeatsUntilStopped) {
    open_device();
    const TestMedia m = media_format(2, 2, 44100, 4410);
    vyn_stream *stream = create_stepped();
    EXPECT_EQ(api().stream_set_loop(stream, 1000, 2000), 0);  // stored
    ASSERT_EQ(open(stream, media(m), 20), 0);
    api().stream_play(stream);
    turn(stream);
    for (int i = 0; i < 13; ++i) {
        mix(kTickPeriods);
        turn(stream);
    }
    EXPECT_EQ(api().stream_is_stopped(stream), 0u);
    api().stream_stop(stream);
    EXPECT_EQ(turn(stream), kStateOpen);
    const Frames got = trimmed(captured());
    ASSERT_EQ(got.size(), 26u * 441);  // every period mixed while playing
    for (size_t i = 0; i < got.size(); ++i) {
        const uint64_t frame = i < 2000 ? i : 1000 + (i - 2000) % 1000;
        ASSERT_EQ(got[i], mixed_frame(m, frame)) << "captured frame " << i;
    }
}

// Values stored while closed take effect from the first block: an end point,
// a position, and seconds converted with the rate of the decoder opened.
TEST_F(SteppedStreamTest, StoredPositionAndEndApplyAtOpen) {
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
        vyn_stream *stream = create_stepped();
        c.store(api(), stream);
        EXPECT_EQ(api().stream_tell(stream), 0u);  // nothing stored is reported
        ASSERT_EQ(open(stream, media(m)), 0);
        api().stream_play(stream);
        ASSERT_TRUE(play_out(stream));
        EXPECT_EQ(trimmed(captured()), item_frames(m, c.first, c.count));
        api().stream_destroy(stream);
    }
}

TEST_F(SteppedStreamTest, VolumeSetWhileClosedAppliesAtOpen) {
    open_device();
    const TestMedia m = media_format(2, 2, 44100, 4410);
    vyn_stream *stream = create_stepped();
    EXPECT_EQ(api().stream_volume(stream, 0), VYN_DSERR_INVALIDCALL);  // no buffer yet
    ASSERT_EQ(open(stream, media(m)), 0);
    api().stream_play(stream);
    ASSERT_TRUE(play_out(stream));
    EXPECT_TRUE(audible(captured()).empty());
}

// With its own worker and the real clock: long blocks keep the ring ahead of
// the mixer on a busy machine, and however late a turn comes, nothing is
// heard twice or left out.
TEST_F(StreamTest, PlaysInRealTime) {
    for (const uint32_t channels : {2u, 1u}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        open_device();
        const TestMedia m = media_format(channels, channels, 44100, 13230);
        vyn_stream *stream = create(20);
        ASSERT_EQ(open(stream, media(m), 200), 0);
        api().stream_play(stream);
        ASSERT_TRUE(wait_stopped(stream));
        EXPECT_EQ(api().stream_is_open(stream), 1u);
        EXPECT_EQ(audible(captured()), audible(item_frames(m, 0, m.frames)));
        api().stream_destroy(stream);
    }
}

}  // namespace
