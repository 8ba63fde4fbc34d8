// What a stream plays when its decoder gives data again after its end (a
// seek back, a lifted end point, a loop range, in the last blocks or after
// play stopped), after reads that give nothing for a while, and at a rate
// other than the device's; and the failures that must still report an end.
#include <cmath>

#include "sound/dsound.h"
#include "sound/voice.h"
#include "stepped_stream.h"

namespace {

Frames concat(Frames a, const Frames &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class StreamTailTest : public SteppedStreamTest {
protected:
    // Plays on time (a turn every 20 ms) until at most a period's frames
    // before `frames` have been mixed.
    void play_for(vyn_stream *stream, uint64_t frames) {
        for (uint64_t period = 1; period * kPeriodFrames <= frames; ++period) {
            mix(1);
            if (period % kTickPeriods == 0) turn(stream);
        }
    }

    static uint32_t block_frames(vyn_stream *stream, const TestMedia &m) {
        return stream->block_bytes / (m.channels * m.bytes_per_sample);
    }

    static constexpr uint32_t kPeriodFrames = 441;  // 10 ms at 44100 Hz
};

// A seek back or a lifted end point while the last blocks play: play goes on
// from the decoder's new position with no frame lost (a gap only where the
// worker's next turn comes after the last block has played).
TEST_F(StreamTailTest, DataAfterTheEndInTheLastBlocksPlaysOn) {
    for (const uint32_t buffer_ms : {20u, 50u, 200u}) {
        for (const double blocks_left : {1.5, 0.5}) {
            SCOPED_TRACE(testing::Message() << buffer_ms << " ms blocks, " << blocks_left
                                            << " blocks before the end");
            {
                SCOPED_TRACE("seek to the start");
                open_device();
                const TestMedia m = media_format(2, 2, 44100, 44100);
                vyn_stream *stream = start(m, buffer_ms);
                play_for(stream, m.frames - static_cast<uint64_t>(blocks_left *
                                                                   block_frames(stream, m)));
                EXPECT_EQ(api().stream_seek(stream, 0), 0);
                ASSERT_TRUE(play_out(stream));
                EXPECT_EQ(audible(captured()),
                          concat(item_frames(m, 0, m.frames), item_frames(m, 0, m.frames)));
                api().stream_destroy(stream);
            }
            {
                SCOPED_TRACE("end point lifted");
                open_device();
                const TestMedia m = media_format(2, 2, 44100, 88200);
                vyn_stream *stream = create_stepped();
                EXPECT_EQ(api().stream_set_end(stream, 44100), 0);  // stored for the open
                ASSERT_EQ(open(stream, media(m), buffer_ms), 0);
                api().stream_play(stream);
                turn(stream);
                play_for(stream, 44100 - static_cast<uint64_t>(blocks_left *
                                                               block_frames(stream, m)));
                EXPECT_EQ(api().stream_set_end(stream, 0), 0);
                ASSERT_TRUE(play_out(stream));
                EXPECT_EQ(audible(captured()), item_frames(m, 0, m.frames));
                api().stream_destroy(stream);
            }
        }
    }
}

// Stopped at its end, a stream whose decoder was moved back plays again.
TEST_F(StreamTailTest, SeekOrLoopAfterTheEndThenPlayPlays) {
    open_device();
    const TestMedia m = media_format(2, 2, 44100, 8820);
    vyn_stream *stream = start(m, 20);
    ASSERT_TRUE(play_out(stream));
    EXPECT_EQ(api().stream_seek(stream, 0), 0);
    api().stream_play(stream);
    ASSERT_TRUE(play_out(stream));
    // The loop plays until the stream is stopped: 30 turns of 20 ms.
    EXPECT_EQ(api().stream_set_loop(stream, 0, 4410), 0);
    api().stream_play(stream);
    for (int i = 0; i < 30; ++i) {
        mix(kTickPeriods);
        EXPECT_EQ(turn(stream), kStatePlaying);
    }
    api().stream_stop(stream);
    EXPECT_EQ(turn(stream), kStateOpen);
    const Frames heard = audible(captured());
    const Frames twice = concat(item_frames(m, 0, m.frames), item_frames(m, 0, m.frames));
    ASSERT_GT(heard.size(), twice.size() + 20000);
    EXPECT_EQ(Frames(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(twice.size())),
              twice);
    for (size_t i = twice.size(); i < heard.size(); ++i)
        ASSERT_EQ(heard[i], mixed_frame(m, (i - twice.size()) % 4410)) << "heard frame " << i;
}

// Reads that give nothing for a while (about 200 ms of turns) leave a gap of
// silence; then play goes on at the first frame not heard, to the end.
TEST_F(StreamTailTest, ReadOutageIsAGapNotAnEnd) {
    struct Case {
        uint32_t buffer_ms, failing_turns;  // longer than the ring holds
    };
    for (const Case c : {Case{10, 10}, Case{50, 10}, Case{200, 60}}) {
        SCOPED_TRACE(testing::Message() << c.buffer_ms << " ms blocks, " << c.failing_turns
                                        << " turns without data");
        open_device();
        TestMedia m = media_format(2, 2, 44100, 88200);
        m.fail_after = 30000;
        m.fail_calls = c.failing_turns;  // a turn stops at a fill without data
        vyn_stream *stream = start(m, c.buffer_ms);
        ASSERT_TRUE(play_out(stream));
        const Frames heard = captured();
        EXPECT_EQ(audible(heard), item_frames(m, 0, m.frames));
        EXPECT_GT(trimmed(heard).size(), m.frames) << "the outage is heard as silence";
        api().stream_destroy(stream);
    }
}

// At another rate than the device's, or pitched, with late turns: every
// frame heard is the item at the voice's next position, which advances by the
// rate from frame to frame across the ring's wrap and every wait. That holds
// too for steps longer than a block and a frame (the highest pitch on a slow
// device, with the shortest blocks), which pass whole blocks of the ring at
// once, the last one more than the whole ring.
TEST_F(StreamTailTest, ResampledStreamKeepsItsPhase) {
    struct Case {
        uint32_t bytes, rate, buffer_ms;
        int32_t pitch;
        uint32_t device_rate = 44100;
    };
    const Case cases[] = {
        {1, 11025, 10, 0},
        {1, 11025, 200, 0},
        {2, 48000, 10, 0},
        {2, 48000, 20, 0},
        {2, 48000, 200, 0},
        {2, 44100, 20, 700},
        {2, 22050, 20, -1300},
        {2, 1000, 1, 0x7FFF, 22050},     // 4.5 frames a step over 2-frame blocks
        {2, 4000, 1, 0x7FFF, 8000},      // 12.5 frames over 5-frame blocks
        {1, 44100, 1, 3 * 3072, 2000},   // 50 frames over 45-frame blocks
        {2, 44100, 1, 3 * 3072, 1000},   // 100 frames
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes at " << c.rate << " Hz, "
                                        << c.buffer_ms << " ms blocks, pitch " << c.pitch
                                        << ", device at " << c.device_rate << " Hz");
        open_device(c.device_rate);
        const TestMedia m = media_format(2, c.bytes, c.rate, c.rate / 2);
        vyn_stream *stream = create_stepped();
        ASSERT_EQ(open(stream, media(m), c.buffer_ms), 0);
        api().stream_pitch(stream, c.pitch);
        uint32_t frequency = 0;
        ASSERT_EQ(stream->buffer->GetFrequency(&frequency), platform::DS_OK);
        api().stream_play(stream);
        turn(stream);
        ASSERT_TRUE(play_out(stream, {2, 7, 2, 2, 13, 1, 3}));
        const Frames heard = audible(captured());
        const uint64_t step = platform::voice_step(frequency, c.device_rate);
        const uint64_t last = (m.frames - 1) << 32;
        ASSERT_EQ(heard.size(), last / step + 1);
        for (size_t k = 0; k < heard.size(); ++k) {
            const uint64_t position = k * step;
            const uint64_t frame = position >> 32;
            const double fraction = static_cast<double>(position & 0xFFFFFFFFu) / 4294967296.0;
            const Frame a = mixed_frame(m, frame);
            const Frame b = fraction == 0 ? a : mixed_frame(m, frame + 1);
            for (size_t side = 0; side < 2; ++side)
                ASSERT_NEAR(heard[k][side], a[side] + (b[side] - a[side]) * fraction, 0.6)
                    << "heard frame " << k << " side " << side;
        }
        api().stream_destroy(stream);
    }
}

// A Play that fails (the device opened again under a stream that was open
// and stopped) leaves the stream reporting stopped; opened again, it plays.
TEST_F(StreamTailTest, FailedPlayReportsStopped) {
    open_device();
    const TestMedia m = media_format(2, 2, 44100, 4410);
    vyn_stream *stream = create_stepped();
    ASSERT_EQ(open(stream, media(m)), 0);
    open_device();
    api().stream_play(stream);
    EXPECT_EQ(turn(stream), kStateOpen);
    EXPECT_EQ(api().stream_is_stopped(stream), 1u);
    ASSERT_EQ(open(stream, media(m)), 0);
    api().stream_play(stream);
    EXPECT_EQ(turn(stream), kStatePlaying);
    ASSERT_TRUE(play_out(stream));
    EXPECT_EQ(trimmed(captured()), item_frames(m, 0, m.frames));
}

// The worker's sleep ends as soon as the stream is destroyed, whatever its
// tick: a tick of about 50 days does not hold up the teardown.
TEST_F(StreamTest, DestroyDoesNotWaitOutTheTick) {
    vyn_stream *stream = create(0xFFFFFFFF);
    ASSERT_NE(stream, nullptr);
    api().stream_destroy(stream);
    EXPECT_EQ(client.live_blocks(), 1u);  // the instance alone
}

}  // namespace
