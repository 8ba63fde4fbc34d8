// The float and PCM conversions against their rules, over every class of
// input: flat runs (converted many samples at a time) and padded frames (one
// at a time) must both give the rule's result, tails included, on the plain
// path and on the vector unit's where this processor has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "code_paths.h"
#include "pcm_convert.h"

using namespace platform;
using codectest::path_name;
using codectest::paths;

namespace {

// x times 32767 (x of 0 or more) or 32768 (below 0) in double precision,
// truncated toward zero; beyond the range saturated, NaN silent.
int16_t float_rule(double x) {
    if (std::isnan(x)) return 0;
    const double product = x >= 0 ? x * 32767.0 : x * 32768.0;
    return static_cast<int16_t>(std::clamp(std::trunc(product), -32768.0, 32767.0));
}

using Convert = void (*)(const uint8_t *, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t *,
                         CodePath);

// Converts the samples as one flat mono run and again as frames padded with
// a second, ignored sample of garbage; both must equal expected, and nothing
// may be written past the output.
template <typename Sample>
void expect_both_layouts(Convert convert, const std::vector<Sample> &samples,
                         const std::vector<int16_t> &expected, CodePath path) {
    SCOPED_TRACE(path_name(path));
    const auto count = static_cast<uint32_t>(samples.size());
    constexpr size_t guard = 16;  // samples behind the output, to stay as they are
    std::vector<int16_t> flat(count + guard, 0x5A5A);
    convert(reinterpret_cast<const uint8_t *>(samples.data()), count, sizeof(Sample),
            sizeof(Sample), 1, reinterpret_cast<uint8_t *>(flat.data()), path);
    std::vector<Sample> padded(2 * samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        padded[2 * i] = samples[i];
        std::memset(&padded[2 * i + 1], 0xA5, sizeof(Sample));
    }
    std::vector<int16_t> one_by_one(count + guard, 0x5A5A);
    convert(reinterpret_cast<const uint8_t *>(padded.data()), count, 2 * sizeof(Sample),
            sizeof(Sample), 1, reinterpret_cast<uint8_t *>(one_by_one.data()), path);
    const std::vector<int16_t> untouched(guard, 0x5A5A);
    EXPECT_TRUE(std::equal(untouched.begin(), untouched.end(), flat.begin() + count));
    EXPECT_TRUE(std::equal(untouched.begin(), untouched.end(), one_by_one.begin() + count));
    for (size_t i = 0; i < samples.size(); ++i) {
        if (flat[i] != expected[i] || one_by_one[i] != expected[i]) {
            Sample x = samples[i];
            ADD_FAILURE() << "sample " << i << " = " << x << ": flat " << flat[i]
                          << ", padded " << one_by_one[i] << ", expected " << expected[i];
            return;
        }
    }
}

// A 3-byte sample as it stands in a file, for the layouts helper.
struct Int24 {
    uint8_t bytes[3];
};
std::ostream &operator<<(std::ostream &out, const Int24 &s) {
    return out << int(s.bytes[0]) << ' ' << int(s.bytes[1]) << ' ' << int(s.bytes[2]);
}

template <typename Float, typename Bits>
Float from_bits(Bits bits) {
    Float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The values every float conversion must get right: zeros, infinities, NaNs
// of either sign and payload, the ends of the subnormal and normal ranges,
// ±1 and its neighbours, and for every output k the inputs k / 32767 and
// k / 32768 with their neighbours, where truncation turns.
template <typename Float>
std::vector<Float> edge_values() {
    using limits = std::numeric_limits<Float>;
    std::vector<Float> values = {0, -Float(0), limits::infinity(), -limits::infinity(),
                                 limits::quiet_NaN(), -limits::quiet_NaN(),
                                 limits::signaling_NaN(), limits::denorm_min(),
                                 -limits::denorm_min(), limits::min(), -limits::min(),
                                 limits::max(), -limits::max(), 1, -1, 2, -2};
    for (Float one : {Float(1), Float(-1)}) {
        values.push_back(std::nextafter(one, Float(0)));
        values.push_back(std::nextafter(one, 2 * one));
    }
    for (int k = -32768; k <= 32767; ++k) {
        for (Float x : {Float(k) / Float(32767), Float(k) / Float(32768)}) {
            values.push_back(std::nextafter(x, -limits::infinity()));
            values.push_back(x);
            values.push_back(std::nextafter(x, limits::infinity()));
        }
    }
    return values;
}

template <typename Float>
void expect_float_rule(const std::vector<Float> &values) {
    std::vector<int16_t> expected(values.size());
    std::transform(values.begin(), values.end(), expected.begin(),
                   [](Float x) { return float_rule(static_cast<double>(x)); });
    for (CodePath path : paths()) expect_both_layouts<Float>(float_to_s16, values, expected, path);
}

}  // namespace

// Whole and in runs of every length up to two vector groups and beyond, from
// several starts, so that every tail is met.
template <typename Float>
void expect_float_rule_in_runs(const std::vector<Float> &values) {
    expect_float_rule(values);
    for (size_t start = 0; start < 4; ++start) {
        for (size_t count = 0; count <= 40; ++count) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", count " << count);
            const auto first = values.begin() + static_cast<std::ptrdiff_t>(start);
            expect_float_rule(std::vector<Float>(first, first + static_cast<std::ptrdiff_t>(count)));
        }
    }
}

TEST(SampleConversion, FloatEdgesFollowTheRule) {
    {
        SCOPED_TRACE("float 32");
        expect_float_rule_in_runs(edge_values<float>());
    }
    {
        SCOPED_TRACE("float 64");
        expect_float_rule_in_runs(edge_values<double>());
    }
}

// Every exponent of either sign, with the mantissas at its ends, the middle,
// and spread evenly across it; NaN payloads included (the top exponent).
TEST(SampleConversion, FloatEveryExponentFollowsTheRule) {
    std::vector<float> singles;
    for (uint32_t sign : {0u, 1u}) {
        for (uint32_t exponent = 0; exponent < 256; ++exponent) {
            for (uint32_t mantissa = 0; mantissa < (1u << 23); mantissa += 4093) {
                singles.push_back(from_bits<float>(sign << 31 | exponent << 23 | mantissa));
            }
            singles.push_back(from_bits<float>(sign << 31 | exponent << 23 | 0x7FFFFF));
        }
    }
    expect_float_rule(singles);

    std::mt19937_64 random(64);
    std::vector<double> doubles;
    for (uint64_t sign : {0u, 1u}) {
        for (uint64_t exponent = 0; exponent < 2048; ++exponent) {
            const uint64_t top = sign << 63 | exponent << 52;
            constexpr uint64_t mantissa_mask = (uint64_t{1} << 52) - 1;
            for (uint64_t mantissa : {uint64_t{0}, uint64_t{1}, uint64_t{1} << 51, mantissa_mask}) {
                doubles.push_back(from_bits<double>(top | mantissa));
            }
            for (int i = 0; i < 300; ++i) {
                doubles.push_back(from_bits<double>(top | (random() & mantissa_mask)));
            }
        }
    }
    expect_float_rule(doubles);
}

// Every float of magnitude 0.5 to 2, where most samples lie and the product's
// fraction decides the result: all 2^25 of them, in runs.
TEST(SampleConversion, FloatsAroundFullScaleAllFollowTheRule) {
    constexpr uint32_t run = 1u << 20;
    std::vector<float> values(run);
    for (uint32_t sign : {0u, 1u}) {
        for (uint32_t exponent : {126u, 127u}) {
            for (uint32_t start = 0; start < (1u << 23); start += run) {
                SCOPED_TRACE(testing::Message() << "sign " << sign << ", exponent " << exponent);
                for (uint32_t i = 0; i < run; ++i) {
                    values[i] = from_bits<float>(sign << 31 | exponent << 23 | (start + i));
                }
                expect_float_rule(values);
            }
        }
    }
}

// 32-bit PCM keeps its 16 most significant bits, at the ends of the range too.
TEST(SampleConversion, Pcm32KeepsTheTopBits) {
    std::mt19937 random(32);
    std::vector<int32_t> values = {0, -1, 1, 0xFFFF, 0x10000, -0x10000, -0x10001,
                                   std::numeric_limits<int32_t>::max(),
                                   std::numeric_limits<int32_t>::min(), 0x7FFF8000, -0x7FFF8000};
    for (int i = 0; i < 100001; ++i) values.push_back(static_cast<int32_t>(random()));
    std::vector<int16_t> expected(values.size());
    std::transform(values.begin(), values.end(), expected.begin(),
                   [](int32_t v) { return static_cast<int16_t>(v >> 16); });
    expect_both_layouts<int32_t>(pcm_to_s16, values, expected, fastest_path());
}

// 24-bit samples: their 16 most significant bits (little-endian files) and
// their first two bytes swapped (big-endian files); the extremes, values on
// both sides of multiples of 256 across the range, and random ones, in runs
// of every length up to two vector groups and beyond, so that every tail
// length is met.
TEST(SampleConversion, Pcm24KeepsTheTopBitsInEitherByteOrder) {
    std::vector<int32_t> values = {0, -1, 1, 0x7FFFFF, -0x800000, 0x7FFF80, -0x7FFF80, 0x00FF, 0x0100};
    for (int32_t top = -32768; top < 32768; top += 97) {
        for (int32_t low : {0, 1, 0x7F, 0x80, 0xFF}) values.push_back(top * 256 + low);
    }
    std::mt19937 random(24);
    for (int i = 0; i < 20000; ++i) values.push_back(static_cast<int32_t>(random()) >> 8);

    std::vector<uint8_t> little, big;
    std::vector<int16_t> expected;
    for (int32_t v : values) {
        const auto u = static_cast<uint32_t>(v);
        for (int k = 0; k < 3; ++k) little.push_back(static_cast<uint8_t>(u >> (8 * k)));
        for (int k = 2; k >= 0; --k) big.push_back(static_cast<uint8_t>(u >> (8 * k)));
        expected.push_back(static_cast<int16_t>(v >> 8));
    }
    for (CodePath path : paths()) {
        SCOPED_TRACE(path_name(path));
        // Runs from every start and of every length up to 40, then the whole.
        for (uint32_t start = 0; start < 16; ++start) {
            for (uint32_t count = 0; count <= 40; ++count) {
                std::vector<int16_t> out(count + 1, 0x5A5A);
                pcm_to_s16(little.data() + 3 * start, count, 3, 3, 1,
                           reinterpret_cast<uint8_t *>(out.data()), path);
                std::vector<int16_t> want(expected.begin() + start, expected.begin() + start + count);
                want.push_back(0x5A5A);  // nothing written beyond the run
                ASSERT_EQ(out, want) << "little-endian, start " << start << ", count " << count;
                pcm_be_to_s16(big.data() + 3 * start, count, 3, reinterpret_cast<uint8_t *>(out.data()),
                              path);
                ASSERT_EQ(out, want) << "big-endian, start " << start << ", count " << count;
            }
        }
        const auto all = static_cast<uint32_t>(values.size());
        std::vector<int16_t> out(all);
        pcm_be_to_s16(big.data(), all, 3, reinterpret_cast<uint8_t *>(out.data()), path);
        EXPECT_EQ(out, expected) << "big-endian";
        // One flat run, and frames padded with a second, ignored sample.
        std::vector<Int24> samples(all);
        for (uint32_t i = 0; i < all; ++i) std::memcpy(samples[i].bytes, &little[3 * i], 3);
        expect_both_layouts<Int24>(pcm_to_s16, samples, expected, path);
    }
}

// Big-endian 16-bit samples: every value, swapped; 32-bit ones keep their
// first two bytes, swapped.
TEST(SampleConversion, BigEndianSamplesAreSwapped) {
    std::vector<uint8_t> big;
    std::vector<int16_t> expected;
    for (uint32_t v = 0; v < 65536 + 13; ++v) {  // a tail beyond the last whole group
        big.push_back(static_cast<uint8_t>(v >> 8));
        big.push_back(static_cast<uint8_t>(v));
        expected.push_back(static_cast<int16_t>(v));
    }
    std::vector<uint8_t> big32;
    std::vector<int16_t> expected32;
    std::mt19937 random(32);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t v = random();
        for (int k = 3; k >= 0; --k) big32.push_back(static_cast<uint8_t>(v >> (8 * k)));
        expected32.push_back(static_cast<int16_t>(v >> 16));
    }
    for (CodePath path : paths()) {
        SCOPED_TRACE(path_name(path));
        std::vector<int16_t> out(expected.size());
        pcm_be_to_s16(big.data(), static_cast<uint32_t>(expected.size()), 2,
                      reinterpret_cast<uint8_t *>(out.data()), path);
        EXPECT_EQ(out, expected);
        out.assign(expected32.size(), 0);
        pcm_be_to_s16(big32.data(), static_cast<uint32_t>(expected32.size()), 4,
                      reinterpret_cast<uint8_t *>(out.data()), path);
        EXPECT_EQ(out, expected32);
        // Runs of 32-bit samples of every length up to two vector groups and
        // beyond, from several starts: every tail, nothing written past it.
        for (uint32_t start = 0; start < 4; ++start) {
            for (uint32_t count = 0; count <= 40; ++count) {
                out.assign(count + 1, 0x5A5A);
                pcm_be_to_s16(big32.data() + 4 * start, count, 4,
                              reinterpret_cast<uint8_t *>(out.data()), path);
                std::vector<int16_t> want(expected32.begin() + start,
                                          expected32.begin() + start + count);
                want.push_back(0x5A5A);
                ASSERT_EQ(out, want) << "start " << start << ", count " << count;
            }
        }
    }
}
