#include <gtest/gtest.h>

#include "wave_fixture.h"

using namespace wavtest;

namespace {

constexpr uint32_t frame_bytes = 4;  // 16-bit stereo

// 16-bit stereo whose frame k holds (k, -k): the output names its frames.
Bytes numbered_file(uint32_t frames) {
    std::vector<int16_t> samples;
    for (uint32_t k = 0; k < frames; ++k) {
        samples.push_back(static_cast<int16_t>(k));
        samples.push_back(static_cast<int16_t>(-static_cast<int32_t>(k)));
    }
    return pcm_file(2, 16, 44100, s16_bytes(samples));
}

// The frame numbers of decoded output, checking that both channels agree.
std::vector<int> frames_of(const Bytes &pcm) {
    const std::vector<int16_t> samples = s16_samples(pcm);
    std::vector<int> frames;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        EXPECT_EQ(samples[i], -samples[i + 1]);
        frames.push_back(samples[i]);
    }
    return frames;
}

std::vector<int> run(int first, int end) {
    std::vector<int> frames;
    for (int k = first; k < end; ++k) frames.push_back(k);
    return frames;
}

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// IMA ADPCM, mono, blocks of 256 bytes (505 frames). Block b starts at b * 100
// and its zero codes keep that value, so the output names its blocks.
Bytes ima_file(uint32_t blocks, uint32_t extra_bytes, uint32_t fact_frames) {
    Bytes data;
    for (uint32_t b = 0; b < blocks; ++b) {
        Bytes block(256, 0);
        block[0] = static_cast<uint8_t>(b * 100);
        block[1] = static_cast<uint8_t>((b * 100) >> 8);
        data.insert(data.end(), block.begin(), block.end());
    }
    data.insert(data.end(), extra_bytes, 0);
    return riff({chunk("fmt ", concat({fmt(0x11, 1, 8000, 256, 4), {2, 0, 0xF9, 0x01}})),
                 chunk("fact", u32_data(fact_frames)), chunk("data", data)});
}

}  // namespace

TEST(VqwavPositions, EndPointCutsTheItem) {
    WaveSession s(numbered_file(30000));
    ASSERT_TRUE(s.is_open());
    EXPECT_EQ(s.setend(100), qv_status_done);
    EXPECT_EQ(frames_of(s.decode_all()), run(0, 100));
    EXPECT_EQ(s.isend(), 1u);

    EXPECT_EQ(s.setend(0), qv_status_done);  // the whole length again
    EXPECT_EQ(s.isend(), 0u);
    EXPECT_EQ(s.setpos(29990), qv_status_done);
    EXPECT_EQ(frames_of(s.decode_all()), run(29990, 30000));

    EXPECT_EQ(s.setend(1u << 30), qv_status_done);  // cut to the length
    EXPECT_EQ(s.setpos(29995), qv_status_done);
    EXPECT_EQ(frames_of(s.decode_all()), run(29995, 30000));
    EXPECT_EQ(s.isend(), 1u);
}

// A seek takes effect after the PCM already waiting; the position reported is
// the reading position, a refill ahead.
TEST(VqwavPositions, SeekAfterWhatIsWaiting) {
    WaveSession s(numbered_file(30000));
    ASSERT_TRUE(s.is_open());
    EXPECT_EQ(s.setpos(500), qv_status_done);
    EXPECT_EQ(s.getpos(), 500u);
    EXPECT_EQ(frames_of(s.decode(frame_bytes)), run(500, 501));
    EXPECT_EQ(s.getpos(), 500u + 8192u);
    EXPECT_EQ(s.setpos(20000), qv_status_done);
    EXPECT_EQ(frames_of(s.decode(8193 * frame_bytes)), join({run(501, 8692), run(20000, 20002)}));
    EXPECT_EQ(s.setpos(1u << 31), qv_status_done);  // cut to the length
    EXPECT_EQ(frames_of(s.decode_all()), run(20002, 28192));
    EXPECT_EQ(s.isend(), 1u);
}

// A straight copy whose read breaks off hands out the whole frames it got;
// the reading position and the end answer say so after the call, and the
// next call reads on from the first frame not handed out.
TEST(VqwavPositions, ACopyCutShortHandsOutWhatCameAndGoesOnFromThere) {
    WaveSession s(numbered_file(30000));
    ASSERT_TRUE(s.is_open());
    s.files().cap_reads(4098);  // 1024 frames and half of the next
    s.files().fail_read(s.files().reads() + 1);
    EXPECT_EQ(frames_of(s.decode(8000 * frame_bytes)), run(0, 1024));
    EXPECT_EQ(s.getpos(), 1024u);
    EXPECT_EQ(s.isend(), 0u);
    EXPECT_EQ(frames_of(s.decode(8000 * frame_bytes)), run(1024, 9024));
    EXPECT_EQ(s.getpos(), 1024u + 8192u);  // a refill ahead again
    EXPECT_EQ(frames_of(s.decode_all()), run(9024, 30000));
    EXPECT_EQ(s.getpos(), 30000u);
    EXPECT_EQ(s.isend(), 1u);
}

// A loop longer than a refill plays across refills, again and again, until it
// is cleared; the data before it plays once.
TEST(VqwavPositions, LoopRepeatsAcrossRefillsUntilCleared) {
    WaveSession s(numbered_file(30000));
    ASSERT_TRUE(s.is_open());
    EXPECT_EQ(s.setloop(1000, 20000), qv_status_done);
    EXPECT_EQ(frames_of(s.decode(58000 * frame_bytes)),
              join({run(0, 20000), run(1000, 20000), run(1000, 20000)}));
    EXPECT_EQ(s.isend(), 0u);
    EXPECT_EQ(s.setloop(5, 0), qv_status_done);
    const std::vector<int> rest = frames_of(s.decode_all());
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), 29999);
    EXPECT_EQ(s.isend(), 1u);
}

TEST(VqwavPositions, ShortLoopRepeatsWithinOneDecode) {
    WaveSession s(numbered_file(6000));
    ASSERT_TRUE(s.is_open());
    ASSERT_EQ(s.setpos(1000), qv_status_done);
    ASSERT_EQ(s.setloop(1000, 5000), qv_status_done);
    EXPECT_EQ(frames_of(s.decode(9000 * frame_bytes)),
              join({run(1000, 5000), run(1000, 5000), run(1000, 2000)}));
    EXPECT_EQ(s.isend(), 0u);
}

// An empty range is refused and leaves the loop in force.
TEST(VqwavPositions, EmptyLoopRangeIsRefused) {
    WaveSession s(numbered_file(6000));
    ASSERT_TRUE(s.is_open());
    ASSERT_EQ(s.setloop(0, 10), qv_status_done);
    EXPECT_EQ(s.setloop(300, 300), qv_status_bad);
    EXPECT_EQ(s.setloop(400, 300), qv_status_bad);
    EXPECT_EQ(s.setloop(7000, 8000), qv_status_bad);  // wholly beyond the data
    EXPECT_EQ(frames_of(s.decode(25 * frame_bytes)), join({run(0, 10), run(0, 10), run(0, 5)}));
}

// An end point behind the reading position ends the item once the waiting
// PCM is out.
TEST(VqwavPositions, EndBehindTheCursorEndsAtOnce) {
    WaveSession s(numbered_file(30000));
    ASSERT_TRUE(s.is_open());
    s.decode(frame_bytes);
    EXPECT_EQ(s.setend(10), qv_status_done);
    EXPECT_EQ(s.isend(), 0u);
    EXPECT_EQ(frames_of(s.decode_all()), run(1, 8192));
    EXPECT_EQ(s.isend(), 1u);
}

// Less than one frame before the end is never delivered; the end counts as
// reached before it.
TEST(VqwavPositions, ATailShorterThanABlockEnds) {
    struct Case {
        const char *name;
        Bytes file;
        size_t bytes;
    };
    Bytes pcm(42, 0x33);
    const Case cases[] = {
        {"PCM, half a frame over", pcm_file(2, 16, 8000, pcm), 40},
        {"IMA, part of a block over", ima_file(2, 100, 1010), 2 * 505 * 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WaveSession s(c.file);
        ASSERT_TRUE(s.is_open());
        EXPECT_EQ(s.decode_all().size(), c.bytes);
        EXPECT_EQ(s.isend(), 1u);
    }
}

// Compressed data maps frames to bytes by estimate: each call that moves a
// point answers 1; clearing a loop answers 0.
TEST(VqwavPositions, CompressedSourcesAreApproximate) {
    WaveSession s(ima_file(4, 0, 2020));
    ASSERT_TRUE(s.is_open());
    EXPECT_EQ(s.setpos(1000), qv_status_approximate);  // byte 506, block 1
    EXPECT_EQ(s.getpos(), 505u);  // the start of block 1
    EXPECT_EQ(s.setend(1600), qv_status_approximate);  // byte 811: blocks 1 and 2
    EXPECT_EQ(s.setloop(600, 700), qv_status_approximate);
    EXPECT_EQ(s.setloop(600, 0), qv_status_done);
    const std::vector<int16_t> samples = s16_samples(s.decode_all());
    ASSERT_EQ(samples.size(), 2u * 505);
    EXPECT_EQ(samples.front(), 100);
    EXPECT_EQ(samples.back(), 200);
    EXPECT_EQ(s.isend(), 1u);
}

// A loop over the whole of a compressed item whose data ends in part of a
// block stays on the whole blocks and keeps playing.
TEST(VqwavPositions, LoopOverCompressedDataWithAPartialBlock) {
    WaveSession s(ima_file(2, 100, 1100));
    ASSERT_TRUE(s.is_open());
    ASSERT_EQ(s.setloop(0, 1100), qv_status_approximate);
    std::vector<int16_t> blocks;
    for (int i = 0; i < 5; ++i) {
        const std::vector<int16_t> samples = s16_samples(s.decode(505 * 2));
        ASSERT_EQ(samples.size(), 505u);
        blocks.push_back(samples.front());
    }
    EXPECT_EQ(blocks, (std::vector<int16_t>{0, 100, 0, 100, 0}));
}

TEST(VqwavPositions, AnEmptyItemHasNowhereToGo) {
    WaveSession s(pcm_file(2, 16, 8000, {}));
    ASSERT_TRUE(s.is_open());
    EXPECT_EQ(s.info().length, 0u);
    EXPECT_EQ(s.setpos(10), qv_status_done);
    EXPECT_EQ(s.getpos(), 0u);
    EXPECT_EQ(s.setend(10), qv_status_done);
    EXPECT_EQ(s.setloop(0, 10), qv_status_bad);
    EXPECT_TRUE(s.decode_all().empty());
    EXPECT_EQ(s.isend(), 1u);
}
