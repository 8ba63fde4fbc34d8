#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "code_paths.h"
#include "ms_adpcm.h"

using namespace platform;

namespace {

// The decoding rule written out sample by sample: the prediction from the
// two latest samples, plus the code times the step, clamped to 16 bits; the
// step scaled by the code's factor and kept within 16 and 0x7FFFFFFF / 768.
std::vector<int16_t> decode_by_the_rule(const std::vector<uint8_t> &block, uint32_t channels,
                                        uint32_t frames, const MsAdpcmCoefficients &pairs) {
    static const int adaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                       768, 614, 512, 409, 307, 230, 230, 230};
    std::vector<int16_t> out(size_t{frames} * channels, 0);
    for (uint32_t c = 0; c < channels; ++c) {
        if (block[c] >= pairs.count) return out;  // silence
    }
    auto s16 = [&](size_t at) { return static_cast<int16_t>(block[at] | block[at + 1] << 8); };
    struct State {
        int c1, c2, step, latest, older;
    };
    std::vector<State> state;
    for (uint32_t c = 0; c < channels; ++c) {
        state.push_back({pairs.pairs[block[c]][0], pairs.pairs[block[c]][1],
                         s16(channels + 2 * c), s16(3 * channels + 2 * c), s16(5 * channels + 2 * c)});
    }
    for (uint32_t i = 0; i < out.size(); ++i) {
        State &s = state[i % channels];
        if (i < 2 * channels) {
            out[i] = static_cast<int16_t>(i < channels ? s.older : s.latest);
            continue;
        }
        const uint32_t n = i - 2 * channels;  // the nth code, high nibble first
        const uint8_t byte = block[7 * channels + n / 2];
        const int code = n % 2 == 0 ? byte >> 4 : byte & 0x0F;
        const int value = code >= 8 ? code - 16 : code;
        const int sample = std::clamp(((s.latest * s.c1 + s.older * s.c2) >> 8) + value * s.step,
                                      -32768, 32767);
        s.older = s.latest;
        s.latest = sample;
        s.step = std::clamp((adaptation[code] * s.step) >> 8, 16, 0x7FFFFFFF / 768);
        out[i] = static_cast<int16_t>(sample);
    }
    return out;
}

}  // namespace

// Mono and stereo blocks, whole and cut short, on every path: random codes
// and headers, the extreme coefficients, steps and seeds, and runs of the
// largest codes that drive the step to its ceiling and the samples into
// their clamps.
TEST(MsAdpcm, BlocksDecodeByTheRule) {
    std::mt19937 random(2);
    MsAdpcmCoefficients pairs{};
    const int16_t chosen[][2] = {{256, 0}, {512, -256}, {0, 0},       {192, 64},   {240, 0},
                                 {460, -208}, {392, -232}, {32767, 32767}, {-32767, -32767},
                                 {32767, -32767}};
    pairs.count = 10;
    std::copy(&chosen[0][0], &chosen[0][0] + 20, &pairs.pairs[0][0]);
    const int16_t steps[] = {16, 0, 1, -1, -32768, 32767};
    const int16_t seeds[] = {0, 32767, -32768, -1};
    for (uint32_t channels : {1u, 2u}) {
        const uint32_t block_bytes = 7 * channels + 200;
        const uint32_t most = ms_adpcm_frames_per_block(block_bytes, channels);
        for (int trial = 0; trial < 300; ++trial) {
            std::vector<uint8_t> block(block_bytes);
            for (uint8_t &byte : block) byte = static_cast<uint8_t>(random());
            const uint8_t runs[] = {0x77, 0x88, 0x7F, 0x80};
            if (trial % 3 == 0) {  // a run of one largest code over part of the block
                std::fill(block.begin() + 7 * channels + trial % 50, block.begin() + 7 * channels + 150,
                          runs[trial / 3 % 4]);
            }
            for (uint32_t c = 0; c < channels; ++c) {
                block[c] = static_cast<uint8_t>(random() % (pairs.count + (trial % 10 == 9 ? 1 : 0)));
                auto put = [&](size_t at, int16_t v) {
                    block[at] = static_cast<uint8_t>(v);
                    block[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
                };
                if (trial % 2 == 1) {
                    put(channels + 2 * c, steps[random() % 6]);
                    put(3 * channels + 2 * c, seeds[random() % 4]);
                    put(5 * channels + 2 * c, seeds[random() % 4]);
                }
            }
            for (uint32_t frames : {most, most - 3, 1u, 2u, 3u}) {
                const std::vector<int16_t> expected = decode_by_the_rule(block, channels, frames, pairs);
                for (CodePath path : codectest::paths()) {
                    std::vector<int16_t> out(expected.size() + 1, 0x5A5A);
                    ms_adpcm_decode_block(block.data(), channels, frames, pairs,
                                          reinterpret_cast<uint8_t *>(out.data()), path);
                    ASSERT_EQ(out.back(), 0x5A5A) << "nothing written beyond the frames";
                    out.pop_back();
                    ASSERT_EQ(out, expected) << channels << " channels, trial " << trial << ", "
                                             << frames << " frames, " << codectest::path_name(path);
                }
            }
        }
    }
}
