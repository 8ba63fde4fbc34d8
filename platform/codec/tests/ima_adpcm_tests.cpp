#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ima_adpcm.h"

using namespace platform;

// Each channel of a block of three to eight channels decodes as the same
// channel's header and codes alone in a mono block: whole blocks and cut
// ones, random codes driving the predictor into its clamps.
TEST(ImaAdpcm, EveryChannelOfAWideBlockDecodesAsAMonoBlock) {
    std::mt19937 random(11);
    constexpr uint32_t groups = 20;  // per channel
    for (uint32_t channels = 3; channels <= 8; ++channels) {
        const uint32_t block_bytes = 4 * channels * (1 + groups);
        const uint32_t most = ima_frames_per_block(block_bytes, channels);
        ASSERT_EQ(most, 1 + 8 * groups);
        std::vector<uint8_t> block(block_bytes);
        for (uint8_t &byte : block) byte = static_cast<uint8_t>(random());
        for (uint32_t c = 0; c < channels; ++c) block[4 * c + 2] = static_cast<uint8_t>(random() % 89);
        for (uint32_t frames : {most, most - 5, 1u}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames");
            std::vector<int16_t> wide(frames * channels);
            ima_decode_block(block.data(), channels, frames, reinterpret_cast<uint8_t *>(wide.data()));
            for (uint32_t c = 0; c < channels; ++c) {
                std::vector<uint8_t> mono(block.begin() + 4 * c, block.begin() + 4 * c + 4);
                for (uint32_t g = 0; g < groups; ++g) {
                    const auto group = block.begin() + 4 * channels * (1 + g) + 4 * c;
                    mono.insert(mono.end(), group, group + 4);
                }
                std::vector<int16_t> alone(frames);
                ima_decode_block(mono.data(), 1, frames, reinterpret_cast<uint8_t *>(alone.data()));
                std::vector<int16_t> channel;
                for (uint32_t f = 0; f < frames; ++f) channel.push_back(wide[f * channels + c]);
                EXPECT_EQ(channel, alone) << "channel " << c;
            }
        }
    }
}
