// The vector unit's loops of the mix against the plain code that machines
// without one run: the same output to the bit, and the same positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "sound/voice.h"

using namespace platform;

namespace {

struct Layout {
    uint8_t channels, bytes;
};

TEST(VoiceMix, VectorLoopsGiveThePlainCodesOutput) {
    std::mt19937 random(7);
    const uint32_t frames = 1500;
    std::vector<uint8_t> data(frames * 4);
    for (uint8_t &byte : data) byte = static_cast<uint8_t>(random());
    // Extremes too: the largest steps of a sample in both directions.
    for (uint32_t f = 0; f < 8; ++f)
        std::memcpy(&data[4 * (100 + f)], f % 2 ? "\x00\x80\xff\x7f" : "\xff\x7f\x00\x80", 4);
    for (const Layout layout : {Layout{2, 2}, Layout{1, 2}, Layout{2, 1}, Layout{1, 1}}) {
        for (const uint32_t frequency : {44100u, 100u, 11025u, 22050u, 44101u, 48000u, 96000u,
                                         100000u}) {
            for (const bool looping : {true, false}) {
                SCOPED_TRACE(testing::Message() << int(layout.channels) << " ch "
                                                << int(layout.bytes) << " B, " << frequency
                                                << " Hz on 48000 Hz, looping " << looping);
                Voice vector_voice;
                vector_voice.data = data.data();
                vector_voice.frames = frames * 4 / (layout.channels * layout.bytes) - 3;
                vector_voice.channels = layout.channels;
                vector_voice.bytes_per_sample = layout.bytes;
                vector_voice.playing = true;
                vector_voice.looping = looping;
                vector_voice.frequency_hz = frequency;
                vector_voice.step = voice_step(frequency, 48000);
                vector_voice.position = (uint64_t{17} << 32) | 0x9E3779B9u;  // between frames
                vector_voice.gain_left = gain_of(-350);
                vector_voice.gain_right = gain_of(-1275);
                Voice plain_voice = vector_voice;
                // Earlier voices' sums, periods of many lengths, and the
                // buffer's end (wrapping or stopping) on the way.
                for (const uint32_t count : {1u, 2u, 3u, 4u, 5u, 7u, 480u, 1023u, 333u, 1024u}) {
                    std::vector<float> vector_mix(2 * count), plain_mix(2 * count);
                    for (size_t i = 0; i < vector_mix.size(); ++i)
                        vector_mix[i] = plain_mix[i] = static_cast<float>(random() % 2001) - 1000;
                    mix_voice(vector_voice, vector_mix.data(), count);
                    mix_voice_plain(plain_voice, plain_mix.data(), count);
                    ASSERT_EQ(std::memcmp(vector_mix.data(), plain_mix.data(),
                                          vector_mix.size() * sizeof(float)),
                              0)
                        << "a period of " << count;
                    ASSERT_EQ(vector_voice.position, plain_voice.position);
                    ASSERT_EQ(vector_voice.playing, plain_voice.playing);
                }
            }
        }
    }
}

// The drain, sixteen samples at a time, against the same one at a time:
// rounding to nearest even, clipping, and the mix left silent.
TEST(VoiceMix, DrainRoundsAndClipsAsOneSampleAtATime) {
    std::vector<float> sums;
    for (float v = -33000.0f; v <= 33000.0f; v += 0.25f) sums.push_back(v);
    for (const float v : {-1e9f, 1e9f, -0.0f, 0.5f, 1.5f, -2.5f, 32767.5f, -32768.5f})
        sums.push_back(v);
    sums.resize(sums.size() / 2 * 2);
    std::vector<float> whole = sums, single = sums;
    const auto frames = static_cast<uint32_t>(sums.size() / 2);
    std::vector<int16_t> whole_out(sums.size()), single_out(sums.size());
    drain_mix(whole.data(), whole_out.data(), frames);
    for (uint32_t f = 0; f < frames; ++f) drain_mix(&single[2 * f], &single_out[2 * f], 1);
    EXPECT_EQ(whole_out, single_out);
    for (const float left : whole) ASSERT_EQ(left, 0.0f);
    for (size_t i = 0; i < sums.size(); ++i)
        ASSERT_EQ(single_out[i], std::lrint(std::fmin(std::fmax(sums[i], -32768.0f), 32767.0f)))
            << sums[i];
}

}  // namespace
