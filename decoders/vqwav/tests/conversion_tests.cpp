#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "wave_fixture.h"

using namespace wavtest;

namespace {

template <typename Float>
Bytes float_bytes(std::initializer_list<Float> values) {
    Bytes bytes(values.size() * sizeof(Float));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

const double nan_value = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Each conversion's output for chosen samples: the top bits of PCM, the
// float scale with truncation toward zero, the first two channels of wider
// frames, and padding inside frames stepped over.
TEST(VqwavConversion, DeliversTheExactSamples) {
    struct Case {
        const char *name;
        Bytes fmt_record;
        Bytes data;
        Bytes expected;
    };
    const Case cases[] = {
        {"8-bit mono unchanged", fmt(1, 1, 8000, 1, 8), {0x00, 0x80, 0xFF, 0x01},
         {0x00, 0x80, 0xFF, 0x01}},
        {"8-bit stereo unchanged", fmt(1, 2, 8000, 2, 8), {0x00, 0xFF, 0x7F, 0x81},
         {0x00, 0xFF, 0x7F, 0x81}},
        {"8-bit, three channels: the first two", fmt(1, 3, 8000, 3, 8),
         {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}, {0x10, 0x20, 0x40, 0x50}},
        {"16-bit mono unchanged", fmt(1, 1, 8000, 2, 16), s16_bytes({-32768, 32767, -1, 0}),
         s16_bytes({-32768, 32767, -1, 0})},
        {"16-bit stereo, frames padded to 6 bytes", fmt(1, 2, 8000, 6, 16),
         {0x01, 0x02, 0x03, 0x04, 0xEE, 0xEE, 0x05, 0x06, 0x07, 0x08, 0xEE, 0xEE},
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
        {"16-bit, six channels: the first two", fmt(1, 6, 8000, 12, 16),
         s16_bytes({1, 2, 3, 4, 5, 6, -1, -2, -3, -4, -5, -6}), s16_bytes({1, 2, -1, -2})},
        {"24-bit mono: the top 16 bits", fmt(1, 1, 8000, 3, 24),
         {0x56, 0x34, 0x12, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF},
         {0x34, 0x12, 0xFF, 0x7F, 0x00, 0x80, 0xFF, 0xFF}},
        {"24-bit stereo", fmt(1, 2, 8000, 6, 24), {0x00, 0x01, 0x02, 0xAA, 0xBB, 0xCC},
         {0x01, 0x02, 0xBB, 0xCC}},
        {"32-bit mono: the top 16 bits", fmt(1, 1, 8000, 4, 32),
         {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80}, {0x34, 0x12, 0x00, 0x80}},
        {"float 32", fmt(3, 1, 8000, 4, 32),
         float_bytes<float>({0.5f, -0.5f, 1.0f, -1.0f, 0.0f, 0.99999f, -0.00002f, 3e-5f}),
         s16_bytes({16383, -16384, 32767, -32768, 0, 32766, 0, 0})},
        {"float 32 beyond the range saturates, NaN is silence", fmt(3, 1, 8000, 4, 32),
         float_bytes<float>({1.5f, -2.0f, 1e30f, -1e30f, static_cast<float>(nan_value)}),
         s16_bytes({32767, -32768, 32767, -32768, 0})},
        {"float 64", fmt(3, 1, 8000, 8, 64),
         float_bytes<double>({0.5, -0.5, 1.0, -1.0, 0.125, -1.0 / 32768, 4.0, nan_value}),
         s16_bytes({16383, -16384, 32767, -32768, 4095, -1, 32767, 0})},
        {"float 32 stereo", fmt(3, 2, 8000, 8, 32), float_bytes<float>({0.25f, -0.25f}),
         s16_bytes({8191, -8192})},
        {"float 64, three channels: the first two", fmt(3, 3, 8000, 24, 64),
         float_bytes<double>({0.5, -0.5, 0.75}), s16_bytes({16383, -16384})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WaveSession s(riff({chunk("fmt ", c.fmt_record), chunk("data", c.data)}));
        ASSERT_TRUE(s.is_open());
        EXPECT_EQ(s.decode_all(), c.expected);
        EXPECT_EQ(s.isend(), 1u);
    }
}

// Floats of every magnitude in and around -1..1, full mantissas included,
// against the rule worked out in double precision, where a float's product
// is exact.
TEST(VqwavConversion, Float32FollowsTheExactProduct) {
    std::mt19937 random(32);
    std::vector<float> values = {0.99999994f, -0.99999994f, 1.0f - 1.0f / 65536, 1e-45f, -1e-45f,
                                 1.0f / 32767, -1.0f / 32768, 2.0f / 32767, 0.5f + 1e-7f};
    std::uniform_int_distribution<uint32_t> bits(0, 0xFFFFFFFF);
    while (values.size() < 100000) {
        uint32_t pattern = bits(random);
        pattern = (pattern & 0x807FFFFF) | ((0x60 + pattern % 0x20) << 23);  // exponents 2^-31..2^0
        float x;
        std::memcpy(&x, &pattern, sizeof x);
        values.push_back(x);
    }
    Bytes data(values.size() * 4);
    std::memcpy(data.data(), values.data(), data.size());
    std::vector<int16_t> expected;
    for (float x : values) {
        const double product = x >= 0 ? static_cast<double>(x) * 32767.0 : static_cast<double>(x) * 32768.0;
        expected.push_back(static_cast<int16_t>(std::clamp(std::trunc(product), -32768.0, 32767.0)));
    }
    WaveSession s(riff({chunk("fmt ", fmt(3, 1, 8000, 4, 32)), chunk("data", data)}));
    ASSERT_TRUE(s.is_open());
    EXPECT_EQ(s16_samples(s.decode_all()), expected);
}

// Decoding in pieces of one frame, of odd sizes or all at once gives the same
// PCM, read straight from the file, converted or decoded; a size is cut down
// to whole output frames.
TEST(VqwavConversion, AnyRequestSizeGivesTheSameStream) {
    Bytes data(100003);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    struct Case {
        const char *name;
        Bytes chunks_before_data;
        uint32_t out_frame;
    };
    const Case cases[] = {
        {"16-bit stereo", chunk("fmt ", fmt(1, 2, 44100, 4, 16)), 4},
        {"24-bit mono", chunk("fmt ", fmt(1, 1, 44100, 3, 24)), 2},
        {"8-bit stereo", chunk("fmt ", fmt(1, 2, 44100, 2, 8)), 2},
        {"A-law stereo",
         concat({chunk("fmt ", fmt(6, 2, 8000, 2, 8)), chunk("fact", u32_data(50001))}), 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = riff({c.chunks_before_data, chunk("data", data)});
        WaveSession whole(file);
        ASSERT_TRUE(whole.is_open());
        const Bytes reference = whole.decode_all(1u << 20);
        EXPECT_GT(reference.size(), data.size() / 2);
        for (uint32_t piece : {c.out_frame, 4099u, 65536u}) {
            SCOPED_TRACE(piece);
            WaveSession s(file);
            Bytes all;
            for (;;) {
                const Bytes bytes = s.decode(piece);
                EXPECT_EQ(bytes.size() % c.out_frame, 0u);
                if (bytes.empty()) break;
                all.insert(all.end(), bytes.begin(), bytes.end());
            }
            EXPECT_EQ(all, reference);
        }
    }
    WaveSession s(pcm_file(2, 16, 44100, data));
    EXPECT_EQ(s.decode(4099).size(), 4096u);
    EXPECT_EQ(s.decode(3).size(), 0u);
}

// A refill takes up to 32768 source bytes in whole frames, and the reading
// position (ahead of what was handed out) shows it.
TEST(VqwavConversion, RefillsTakeWholeFramesOfAtMost32K) {
    const Bytes data(192000, 0x11);  // whole frames of every case
    struct Case {
        const char *name;
        Bytes fmt_record;
        uint64_t frames_per_refill;
    };
    const Case cases[] = {
        {"16-bit stereo", fmt(1, 2, 44100, 4, 16), 8192},
        {"8-bit mono", fmt(1, 1, 44100, 1, 8), 32768},
        {"24-bit mono", fmt(1, 1, 44100, 3, 24), 10922},
        {"float 64 stereo", fmt(3, 2, 44100, 16, 64), 2048},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WaveSession s(riff({chunk("fmt ", c.fmt_record), chunk("data", data)}));
        ASSERT_TRUE(s.is_open());
        s.decode(4);
        EXPECT_EQ(s.getpos(), c.frames_per_refill);
    }
}

// A straight copy is read as it is handed out, straight into the caller's
// buffer, yet never in reads of more than 1 MiB: a request as large as a
// whole static sound still reaches the file service in bounded pieces.
TEST(VqwavConversion, AStraightCopyReadsAtMostOneMebibyteAtOnce) {
    Bytes data(3u << 20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 4099);
    WaveSession s(pcm_file(2, 16, 44100, data));
    ASSERT_TRUE(s.is_open());
    EXPECT_TRUE(s.decode(static_cast<uint32_t>(data.size())) == data);
    EXPECT_LE(s.files().largest_read(), 1u << 20);
}

// A null request does nothing; a null instance gives the failure results.
TEST(VqwavConversion, NullRequestsAndInstances) {
    WaveSession s(pcm_file(1, 16, 8000, Bytes(64, 1)));
    ASSERT_TRUE(s.is_open());
    EXPECT_EQ(vqwav().decode(s.io(), s.inst(), nullptr, 0), 0u);
    EXPECT_EQ(s.getpos(), 0u);
    uint8_t buffer[8];
    EXPECT_EQ(vqwav().decode(s.io(), s.inst(), buffer, 0), 0u);

    EXPECT_EQ(vqwav().decode(s.io(), nullptr, buffer, 8), 0u);
    EXPECT_EQ(vqwav().isend(s.io(), nullptr), 1u);
    EXPECT_EQ(vqwav().getpos(s.io(), nullptr), 0u);
    EXPECT_EQ(vqwav().setpos(s.io(), nullptr, 1), qv_status_bad);
    EXPECT_EQ(vqwav().setend(s.io(), nullptr, 1), qv_status_bad);
    EXPECT_EQ(vqwav().setloop(s.io(), nullptr, 0, 1), qv_status_bad);
    vqwav().close(s.io(), nullptr);
}
