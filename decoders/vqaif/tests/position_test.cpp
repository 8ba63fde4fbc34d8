// Reading position, end point and loop range in frames, on 16-bit stereo
// whose every frame holds its own number in both channels.
#include "vqaif_fixture.h"

namespace {

// Fits in one refill's read-ahead plus part of a second, and every frame number fits int16_t.
constexpr uint32_t frames = 10000;
// A 32 KiB buffer holds 8192 four-byte frames of 16-bit stereo.
constexpr uint32_t frames_per_refill = 32768 / 4;

class Positions : public VqaifTest {
protected:
    // Each frame holds its own number in both channels.
    qv_instance *open_counting() {
        return open(
            form({comm_chunk(2, frames, 16, 44100.0), ssnd_chunk(counting_samples(frames, 2))}));
    }
    // The frame numbers of decoded stereo, one per frame (the channels agree).
    std::vector<int> frame_numbers(const Bytes &pcm) {
        const std::vector<int16_t> samples = samples16(pcm);
        std::vector<int> numbers;
        // The i + 1 bound drops a trailing half-frame.
        for (size_t i = 0; i + 1 < samples.size(); i += 2) {
            EXPECT_EQ(samples[i], samples[i + 1]);
            // Reading the sample as unsigned keeps frame numbers above 32767 positive.
            numbers.push_back(static_cast<uint16_t>(samples[i]));
        }
        return numbers;
    }
    // Four bytes per 16-bit stereo frame.
    std::vector<int> play(qv_instance *inst, uint32_t count) {
        return frame_numbers(decode(inst, 4 * count));
    }
};

// Inclusive at both ends; empty when last is below first.
std::vector<int> run(int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
}

TEST_F(Positions, EndPointCutsPlaybackToWholeFrames) {
    struct Case {
        uint64_t end;
        uint32_t played;
    };
    // An end of 0, one beyond the length or UINT64_MAX all play the whole file.
    for (const Case c : {Case{100, 100}, Case{1, 1}, Case{0, frames}, Case{frames + 5, frames},
                         Case{UINT64_MAX, frames}}) {
        SCOPED_TRACE(c.end);
        qv_instance *inst = open_counting();
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(plugin.setend(files.io(), inst, c.end), qv_status_done);
        EXPECT_EQ(frame_numbers(decode_all(inst)), run(0, static_cast<int>(c.played) - 1));
    }
}

TEST_F(Positions, EndPointZeroRestoresTheWholeLength) {
    qv_instance *inst = open_counting();
    ASSERT_NE(inst, nullptr);
    plugin.setend(files.io(), inst, 100);
    plugin.setend(files.io(), inst, 0);
    EXPECT_EQ(frame_numbers(decode_all(inst)).size(), frames);
}

TEST_F(Positions, SeekDeliversWhatWasWaitingFirst) {
    qv_instance *inst = open_counting();
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(play(inst, 10), run(0, 9));
    // The first decode's refill already read 8192 frames, so the position is ahead of the 10
    // frames handed out.
    EXPECT_EQ(plugin.getpos(files.io(), inst), frames_per_refill);  // read ahead of what was played
    EXPECT_EQ(plugin.setpos(files.io(), inst, 9000), qv_status_done);
    EXPECT_EQ(plugin.getpos(files.io(), inst), 9000u);
    // The frames 10 to 8191 already waiting come out before the seek takes effect.
    std::vector<int> expected = run(10, frames_per_refill - 1);
    const std::vector<int> after_seek = run(9000, frames - 1);
    expected.insert(expected.end(), after_seek.begin(), after_seek.end());
    EXPECT_EQ(frame_numbers(decode_all(inst)), expected);
}

TEST_F(Positions, SeekBeyondTheLengthStopsAtTheEnd) {
    qv_instance *inst = open_counting();
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(plugin.setpos(files.io(), inst, frames + 100), qv_status_done);
    // The position is clamped to the length.
    EXPECT_EQ(plugin.getpos(files.io(), inst), frames);
    EXPECT_TRUE(decode_all(inst).empty());
}

TEST_F(Positions, EndPointBehindTheReadPositionEndsOnceTheWaitingPcmIsOut) {
    qv_instance *inst = open_counting();
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(play(inst, 10), run(0, 9));
    plugin.setend(files.io(), inst, 100);
    // The waiting PCM keeps the decoder from ending, even though the end point is behind the read
    // position.
    EXPECT_EQ(plugin.isend(files.io(), inst), 0u);
    // Nothing beyond the waiting frames is read after the end point.
    EXPECT_EQ(frame_numbers(decode_all(inst)), run(10, frames_per_refill - 1));
}

TEST_F(Positions, GetposCountsFramesOfTheFile) {
    // 24-bit stereo: a refill reads the 5461 whole 6-byte frames that fit 32 KiB
    qv_instance *inst =
        open(form({comm_chunk(2, 8000, 24, 44100.0), ssnd_chunk(Bytes(6 * 8000, 0))}));
    ASSERT_NE(inst, nullptr);
    decode(inst, 4);
    EXPECT_EQ(plugin.getpos(files.io(), inst), 5461u);
    plugin.setpos(files.io(), inst, 7999);
    EXPECT_EQ(plugin.getpos(files.io(), inst), 7999u);
}

TEST_F(Positions, LoopRangesAreCheckedBeforeTheyReplaceTheLoopInForce) {
    struct Case {
        const char *name;
        uint64_t begin;
        uint64_t end;
        qv_status status;
        std::vector<int> first_frames;  // of playback from the start
    };
    const std::vector<int> straight = run(0, 11);
    // The loop set below, 3 to 6: frames 0 to 5, then 3, 4, 5 over again.
    const std::vector<int> loop_3_6 = {0, 1, 2, 3, 4, 5, 3, 4, 5, 3, 4, 5};
    for (const Case &c : {
             // A one-frame loop repeats frame 5; a loop starting at 0 repeats 0, 1. A refused
             // range leaves 3 to 6 in force, and an end of 0 clears the loop whatever the begin.
             Case{"one_frame", 5, 6, qv_status_done, {0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5}},
             Case{"from_the_start", 0, 2, qv_status_done, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
             Case{"empty_keeps_the_loop", 5, 5, qv_status_bad, loop_3_6},
             Case{"reversed_keeps_the_loop", 6, 5, qv_status_bad, loop_3_6},
             Case{"end_zero_clears", 7, 0, qv_status_done, straight},
             // an end frame close to 2^64 (negative seconds): no 32-bit offset holds it
             Case{"end_out_of_reach_keeps_the_loop", 5, UINT64_MAX - 4, qv_status_bad, loop_3_6},
         }) {
        SCOPED_TRACE(c.name);
        qv_instance *inst = open_counting();
        ASSERT_NE(inst, nullptr);
        ASSERT_EQ(plugin.setloop(files.io(), inst, 3, 6), qv_status_done);
        EXPECT_EQ(plugin.setloop(files.io(), inst, c.begin, c.end), c.status);
        // Twelve frames are enough to show several passes of each loop.
        EXPECT_EQ(play(inst, 12), c.first_frames);
    }
}

}  // namespace
