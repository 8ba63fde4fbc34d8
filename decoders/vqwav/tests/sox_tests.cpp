// Files written by an independent program: PCM and float files that sox writes
// from samples chosen here, and compressed files that sox encodes and decodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "sox_tools.h"
#include "wave_fixture.h"

using namespace wavtest;
using soxtest::run_sox;
using soxtest::TempDir;

namespace {

// Skips the current test instead of failing it when sox cannot be found; the do/while(0) wrapper
// lets the macro stand as a single statement followed by a semicolon.
#define REQUIRE_SOX()                                                      \
    do {                                                                   \
        if (!soxtest::sox_available()) GTEST_SKIP() << "sox is not installed"; \
    } while (0)

// Opens the file's bytes in a decoder session, optionally copies out the reported info, and
// decodes everything. A file that fails to open records a failure and yields empty PCM, so the
// caller's comparison fails as well.
Bytes decode_file(const std::string &path, qv_info *info = nullptr) {
    WaveSession s(soxtest::read_file(path));
    EXPECT_TRUE(s.is_open()) << path;
    if (!s.is_open()) return {};
    if (info != nullptr) *info = s.info();
    Bytes pcm = s.decode_all();
    // Once everything is decoded, the session must also report the end of the item.
    EXPECT_EQ(s.isend(), 1u);
    return pcm;
}

// The samples sox is given: little-endian integers of sample_bytes, or floats.
struct Samples {
    Bytes raw;
    Bytes expected;  // what the plug-in must make of them
};

// Integer PCM: the extremes, then random values; each becomes its top 16 bits
// (8-bit stays 8-bit).
Samples pcm_samples(uint32_t sample_bytes, uint32_t channels, uint32_t frames) {
    // Seeding from the sample width and channel count gives each case different data that is still
    // the same on every run.
    std::mt19937 random(sample_bytes * 31 + channels);
    Samples s;
    const uint32_t count = frames * channels;
    for (uint32_t i = 0; i < count; ++i) {
        Bytes sample(sample_bytes);
        for (uint8_t &b : sample) b = static_cast<uint8_t>(random());
        if (i < 4) {  // most negative, most positive, -1 and 0 (8-bit: 0x00, 0xFF, 0x7F, 0x80)
            // The first fill is 0x00 for samples 0 and 3 and 0xFF for samples 1 and 2. For wider
            // samples, sample 0 then gets a top byte of 0x80 (16-bit 0x8000, -32768) and sample 1
            // gets 0x7F (0x7FFF, 32767), while sample 2 stays all 0xFF, which is -1.
            std::fill(sample.begin(), sample.end(), i == 0 ? 0x00 : i == 3 ? 0x00 : 0xFF);
            // Eight-bit WAV samples are unsigned with 0x80 as silence, so the single byte is set
            // directly instead.
            if (sample_bytes == 1) sample[0] = static_cast<uint8_t>(i == 0 ? 0x00 : i == 1 ? 0xFF : i == 2 ? 0x7F : 0x80);
            else if (i == 0) sample.back() = 0x80;
            else if (i == 1) sample.back() = 0x7F;
        }
        s.raw.insert(s.raw.end(), sample.begin(), sample.end());
        // Eight-bit samples are expected back unchanged, one byte each.
        if (sample_bytes == 1) {
            s.expected.push_back(sample[0]);
        } else {
            // Samples are little-endian, so the last two bytes are the top 16 bits: the 24-bit
            // bytes 0x56 0x34 0x12 are expected as 0x34 0x12.
            s.expected.push_back(sample[sample_bytes - 2]);
            s.expected.push_back(sample[sample_bytes - 1]);
        }
    }
    return s;
}

// Floats of the form k / 2^20 within [-1, 1), which a 32-bit integer path
// keeps exactly; each becomes x * 32767 (x >= 0) or x * 32768, truncated.
template <typename Float>
Samples float_samples(uint32_t channels, uint32_t frames) {
    std::mt19937 random(sizeof(Float) * 7 + channels);
    // k spans -2^20..2^20-1, so x = k / 2^20 covers [-1, 1) with 20 fraction bits, which both
    // float and double hold exactly.
    std::uniform_int_distribution<int32_t> k_of(-(1 << 20), (1 << 20) - 1);
    Samples s;
    const uint32_t count = frames * channels;
    for (uint32_t i = 0; i < count; ++i) {
        // The first three samples are forced to -1.0, to the largest value below 1.0, and to 0.0.
        const int32_t k = i == 0 ? -(1 << 20) : i == 1 ? (1 << 20) - 1 : i == 2 ? 0 : k_of(random);
        const Float x = static_cast<Float>(k) / static_cast<Float>(1 << 20);
        Bytes bytes(sizeof x);
        std::memcpy(bytes.data(), &x, sizeof x);
        s.raw.insert(s.raw.end(), bytes.begin(), bytes.end());
        // Positive values scale by 32767 and negative ones by 32768, so both ends land on the
        // int16 limits. For example, -1.0 gives -32768, and (2^20-1)/2^20 gives 32767 - 0.03125 =
        // 32766.97, which truncates to 32766.
        const double scaled = x >= 0 ? static_cast<double>(x) * 32767.0 : static_cast<double>(x) * 32768.0;
        const auto value = static_cast<int16_t>(std::trunc(scaled));
        // The int16 result is stored low byte first, as the little-endian 16-bit output is laid
        // out.
        s.expected.push_back(static_cast<uint8_t>(value));
        s.expected.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
    }
    return s;
}

}  // namespace

// sox writes PCM of more than 16 bits as WAVE_FORMAT_EXTENSIBLE with "fact"
// ("wav") or as plain PCM ("wavpcm"); both routes give the same samples.
TEST(VqwavSox, PcmAndFloatFilesGiveTheConvertedSamples) {
    REQUIRE_SOX();
    struct Case {
        const char *name;
        const char *type;
        const char *encoding;
        uint32_t bits;
        uint32_t channels;
        // These are what the decoder must report. Every case keeps its channel count, and only
        // 8-bit stays at one byte per sample; wider PCM and both float widths come out as 16-bit.
        uint32_t out_channels;
        uint32_t out_bytes;
    };
    const Case cases[] = {
        {"8-bit mono", "wav", "unsigned-integer", 8, 1, 1, 1},
        {"8-bit stereo", "wav", "unsigned-integer", 8, 2, 2, 1},
        {"16-bit mono", "wav", "signed-integer", 16, 1, 1, 2},
        {"16-bit stereo", "wav", "signed-integer", 16, 2, 2, 2},
        {"24-bit mono, extensible", "wav", "signed-integer", 24, 1, 1, 2},
        {"24-bit stereo, plain", "wavpcm", "signed-integer", 24, 2, 2, 2},
        {"32-bit stereo, extensible", "wav", "signed-integer", 32, 2, 2, 2},
        {"32-bit mono, plain", "wavpcm", "signed-integer", 32, 1, 1, 2},
        {"float 32 mono", "wav", "floating-point", 32, 1, 1, 2},
        {"float 32 stereo", "wav", "floating-point", 32, 2, 2, 2},
        {"float 64 stereo", "wav", "floating-point", 64, 2, 2, 2},
    };
    // The decoder's reported length must equal this frame count for every case.
    const uint32_t frames = 30000;
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The encoding's first letter separates "floating-point" from the integer encodings, and
        // the bit count then picks float or double samples.
        const Samples samples = c.encoding[0] != 'f' ? pcm_samples(c.bits / 8, c.channels, frames)
                                : c.bits == 32       ? float_samples<float>(c.channels, frames)
                                                     : float_samples<double>(c.channels, frames);
        soxtest::write_file(dir.path("in.raw"), samples.raw);
        const std::string bits = std::to_string(c.bits);
        const std::string channels = std::to_string(c.channels);
        // sox rewrites the raw samples as a WAV file of the same encoding and width; -D turns
        // dithering off, so the samples pass through unchanged.
        ASSERT_TRUE(run_sox({"-D", "-t", "raw", "-e", c.encoding, "-b", bits, "-c", channels, "-r",
                             "44100", dir.path("in.raw"), "-t", c.type, "-e", c.encoding, "-b",
                             bits, dir.path("out.wav")}));
        // Zero-initialized, so a file that fails to open leaves values that fail the checks below.
        qv_info info{};
        EXPECT_EQ(decode_file(dir.path("out.wav"), &info), samples.expected);
        EXPECT_EQ(info.channels, c.out_channels);
        EXPECT_EQ(info.bytes_per_sample, c.out_bytes);
        EXPECT_EQ(info.rate, 44100u);
        EXPECT_EQ(info.length, frames);
    }
}

// Six channels of plain PCM give their first two.
TEST(VqwavSox, SixChannelsGiveTheFirstTwo) {
    REQUIRE_SOX();
    TempDir dir;
    // 1000 frames of six 16-bit channels, which is 12 bytes per frame.
    const Samples samples = pcm_samples(2, 6, 1000);
    soxtest::write_file(dir.path("in.raw"), samples.raw);
    ASSERT_TRUE(run_sox({"-t", "raw", "-e", "signed-integer", "-b", "16", "-c", "6", "-r", "48000",
                         dir.path("in.raw"), "-t", "wavpcm", dir.path("out.wav")}));
    Bytes expected;
    for (size_t f = 0; f < 1000; ++f) {
        // The first two channels are the first 4 bytes of each 12-byte frame. Since 16-bit samples
        // pass through unchanged, the raw bytes are the expected output.
        expected.insert(expected.end(), samples.raw.begin() + f * 12, samples.raw.begin() + f * 12 + 4);
    }
    EXPECT_EQ(decode_file(dir.path("out.wav")), expected);
}

namespace {

// A test signal that visits the whole range: a loud sweep, noise, silence and
// full-scale steps.
Bytes test_signal(uint32_t channels, uint32_t frames) {
    std::mt19937 random(channels);
    std::normal_distribution<double> noise(0.0, 6000.0);
    std::vector<int16_t> samples;
    for (uint32_t f = 0; f < frames; ++f) {
        // t is the fraction of the signal already produced, in [0, 1). It picks the section: a
        // sweep below 0.4, noise up to 0.6, silence up to 0.7, then square steps.
        const double t = static_cast<double>(f) / frames;
        for (uint32_t c = 0; c < channels; ++c) {
            double v;
            if (t < 0.4) {
                // The frequency rises from 50 Hz as t grows, against the 22050 Hz rate handed to
                // sox below. Adding c shifts each channel's phase by c radians.
                v = 32767.0 * std::sin(2 * M_PI * (50 + 8000 * t) * f / 22050.0 + c);
            } else if (t < 0.6) {
                v = noise(random);
            } else if (t < 0.7) {
                v = 0;
            } else {
                // Each channel flips between the two extremes every 37 + 11*c frames, so channel 0
                // steps every 37 frames and channel 1 every 48.
                v = ((f / (37 + 11 * c)) & 1) ? 32767 : -32768;
            }
            // Clamping keeps the noise, whose standard deviation is 6000, inside the int16 range
            // before the cast.
            samples.push_back(static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)));
        }
    }
    return s16_bytes(samples);
}

}  // namespace

// sox encodes the signal; the plug-in's output equals sox's own decoding of
// the same file, sample for sample.
TEST(VqwavSox, CompressedFilesDecodeAsSoxDecodesThem) {
    REQUIRE_SOX();
    struct Case {
        const char *encoding;
        uint32_t channels;
    };
    const Case cases[] = {
        {"ima-adpcm", 1}, {"ima-adpcm", 2}, {"ms-adpcm", 1}, {"ms-adpcm", 2},
        {"a-law", 1},     {"a-law", 2},     {"u-law", 1},    {"u-law", 2},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.channels));
        const uint32_t frames = 50000;
        soxtest::write_file(dir.path("in.raw"), test_signal(c.channels, frames));
        const std::string channels = std::to_string(c.channels);
        // Encodes the 16-bit raw input at 22050 Hz into a WAV file using the chosen compression.
        ASSERT_TRUE(run_sox({"-t", "raw", "-e", "signed-integer", "-b", "16", "-c", channels, "-r",
                             "22050", dir.path("in.raw"), "-t", "wav", "-e", c.encoding,
                             dir.path("coded.wav")}));
        // sox decodes its own file back to 16-bit raw; that output is the reference the plug-in
        // must match byte for byte.
        ASSERT_TRUE(run_sox({dir.path("coded.wav"), "-t", "raw", "-e", "signed-integer", "-b", "16",
                             dir.path("reference.raw")}));
        qv_info info{};
        const Bytes ours = decode_file(dir.path("coded.wav"), &info);
        const Bytes reference = soxtest::read_file(dir.path("reference.raw"));
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.bytes_per_sample, 2);
        EXPECT_EQ(info.rate, 22050u);
        // The reported length must match the 50000 frames given to sox.
        EXPECT_EQ(info.length, frames);
        // Comparing the sizes first gives a readable failure when the lengths differ, since the
        // byte comparison below reports only true or false.
        EXPECT_EQ(ours.size(), reference.size());
        EXPECT_TRUE(ours == reference);
    }
}

// Random ADPCM blocks (wave_files.h): their MS ADPCM codes keep every step
// below 2^20, beyond which sox's decoder wraps around 32-bit arithmetic where
// the plug-in's keeps the step bounded.
TEST(VqwavSox, RandomAdpcmBlocksDecodeAsSoxDecodesThem) {
    REQUIRE_SOX();
    // A fixed seed makes the random files identical on every run.
    std::mt19937 random(2024);
    TempDir dir;
    struct Case {
        const char *name;
        Bytes file;
    };
    const Case cases[] = {
        {"IMA mono", random_ima_file(1, 200, random)},
        {"IMA stereo", random_ima_file(2, 200, random)},
        {"MS ADPCM mono", random_ms_adpcm_file(1, 200, random)},
        {"MS ADPCM stereo", random_ms_adpcm_file(2, 200, random)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        soxtest::write_file(dir.path("random.wav"), c.file);
        ASSERT_TRUE(run_sox({dir.path("random.wav"), "-t", "raw", "-e", "signed-integer", "-b", "16",
                             dir.path("reference.raw")}));
        const Bytes ours = decode_file(dir.path("random.wav"));
        const Bytes reference = soxtest::read_file(dir.path("reference.raw"));
        // An ASSERT rather than an EXPECT, because the loop below indexes b by a's size.
        ASSERT_EQ(ours.size(), reference.size());
        const std::vector<int16_t> a = s16_samples(ours), b = s16_samples(reference);
        // first starts at a.size(), meaning none found yet. The failure message below is only
        // built when the expectation fails, that is when differing is nonzero, so first is then a
        // valid index.
        size_t differing = 0, first = a.size();
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i]) {
                ++differing;
                first = std::min(first, i);
            }
        }
        // Reports how many samples differ and the first mismatching pair, which is more useful
        // than a bare byte comparison.
        EXPECT_EQ(differing, 0u) << "first at sample " << first << ": " << a[first] << " vs " << b[first];
    }
}
