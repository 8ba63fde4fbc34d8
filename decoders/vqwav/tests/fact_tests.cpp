// The length of a compressed item: "fact" counts the frames an encoder wrote,
// which lie within the data's last block (its padding trimmed). A count that
// cannot belong to the data gives way to what the whole blocks decode to.
#include <gtest/gtest.h>

#include "wave_fixture.h"

using namespace wavtest;

namespace {

// IMA ADPCM of the given channels, 256 bytes a channel per block, silent
// blocks (505 frames each), and a part of a block behind them.
Bytes ima_file(uint16_t channels, uint32_t blocks, uint32_t fact) {
    const uint32_t block = 256u * channels;
    Bytes format = fmt(0x11, channels, 8000, static_cast<uint16_t>(block), 4);
    put16(format, 2);
    put16(format, 505);
    return riff({chunk("fmt ", format), chunk("fact", u32_data(fact)),
                 chunk("data", Bytes(blocks * block + 100, 0))});
}

uint32_t frames_decoded(WaveSession &s) {
    return static_cast<uint32_t>(s.decode_all().size() / (2u * s.info().channels));
}

}  // namespace

TEST(VqwavFactLength, ACountOutsideTheLastBlockGivesWayToTheData) {
    constexpr uint32_t all = 4 * 505;
    constexpr uint32_t all_but_last = 3 * 505;
    struct Case {
        uint16_t channels;
        uint32_t fact;
        uint32_t length;
    };
    const Case cases[] = {
        // Within the last block: the encoder's count, padding trimmed.
        {1, all, all},
        {2, all - 1, all - 1},
        {1, all_but_last, all_but_last},
        {2, all_but_last + 200, all_but_last + 200},
        // Below all but the last block, as a count of half the frames is.
        {1, all_but_last - 1, all},
        {2, all / 2, all},
        {2, 1, all},
        // Past what the data holds.
        {2, all + 1, all},
        {1, 0xFFFFFFFF, all},
        // No count: no length reported.
        {2, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, fact " << c.fact);
        WaveSession s(ima_file(c.channels, 4, c.fact));
        ASSERT_TRUE(s.is_open());
        EXPECT_EQ(s.info().length, c.length);
        EXPECT_EQ(frames_decoded(s), all);
    }
}

// An item without a length ("fact" 0) has no frames to place an end point
// at: any end point, 0 ("the whole length") included, leaves the whole data.
TEST(VqwavFactLength, EndPointOfAnItemWithoutLengthKeepsTheWholeData) {
    for (const uint64_t end : {uint64_t{0}, uint64_t{1}, uint64_t{505}, uint64_t{1} << 40}) {
        SCOPED_TRACE(testing::Message() << "end point " << end);
        WaveSession s(ima_file(2, 4, 0));
        ASSERT_TRUE(s.is_open());
        ASSERT_EQ(s.info().length, 0u);
        EXPECT_EQ(s.setend(end), qv_status_approximate);
        EXPECT_EQ(frames_decoded(s), 4u * 505);
        EXPECT_EQ(s.isend(), 1u);
    }
}

// A file as sndfile-convert -ima-adpcm writes it from half a second of a
// stereo sine at 44.1 kHz: 11 blocks of 2041 frames, and a "fact" of 11225,
// about half of the 22050 frames encoded.
TEST(VqwavFactLength, StereoImaFileWithAHalvedCountPlaysWhole) {
    const Bytes file = soxtest::read_file(VQWAV_TEST_FILES "/ima_stereo_short_fact.wav");
    ASSERT_EQ(file.size(), 22588u);
    WaveSession s(file);
    ASSERT_TRUE(s.is_open());
    EXPECT_EQ(s.info().channels, 2);
    EXPECT_EQ(s.info().rate, 44100u);
    EXPECT_EQ(s.info().length, 11u * 2041);
    EXPECT_EQ(frames_decoded(s), 11u * 2041);
    // The end of the whole length is where the data ends.
    EXPECT_EQ(s.setpos(s.info().length - 1), qv_status_approximate);
    EXPECT_EQ(s.getpos(), 10u * 2041);
}
