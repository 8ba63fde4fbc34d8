/*
 * Tests the codec layer end to end: format suggestion, stream opening, size prediction and
 * conversion through prepared headers, and G.711 expansion checked against the sox tool. Helpers
 * build format records byte by byte as a "fmt " chunk holds them, along with extensible and IMA
 * extras. OpenStream asks for a 16-bit PCM suggestion, opens a stream to it and closes that stream
 * on destruction; its convert runs one buffer through prepare, convert and unprepare. Expected
 * sizes and samples are worked out from the records' block sizes and declared frame counts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code_paths.h"
#include "codec.h"
#include "g711.h"
#include "sox_tools.h"

using namespace platform;
using soxtest::Bytes;
using soxtest::put16;
using soxtest::put32;

namespace {


// A format record as a "fmt " chunk holds it; extra bytes follow a cbSize field.
Bytes record(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t block, uint16_t bits,
             const Bytes &extra = {}) {
    Bytes b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    // The average byte rate is rate times block, one block per sample period.
    put32(b, rate * block);
    put16(b, block);
    put16(b, bits);
    // cbSize holds exactly the extra length, so every extra byte given is counted.
    put16(b, static_cast<uint16_t>(extra.size()));
    b.insert(b.end(), extra.begin(), extra.end());
    return b;
}

// The extra bytes of an extensible record with the given sub-format tag.
Bytes extensible(uint16_t valid_bits, uint16_t sub_tag) {
    // 22 bytes: 2 of valid bits, 4 of channel mask, the 2-byte sub-format tag and the same 14-byte
    // tail that describe_source compares, which puts the tag at offset 24 of the record.
    Bytes b;
    put16(b, valid_bits);
    put32(b, 0);  // channel mask
    put16(b, sub_tag);
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), tail, tail + 14);
    return b;
}

// A 2-byte extra holding the declared samples per block, which caps frames_per_block when it lies
// within the block's capacity.
Bytes ima_extra(uint16_t samples_per_block) {
    Bytes b;
    put16(b, samples_per_block);
    return b;
}

// result keeps the first failing call's result; stream stays null when suggestion or opening
// fails, and the destructor closes only an opened stream.
struct OpenStream {
    AcmStream *stream = nullptr;
    WaveFormatEx out{};
    MmResult result;
    explicit OpenStream(const Bytes &source) {
        // Only the target tag is set; with the tag flag, the suggestion fills in the rest of out
        // from the source.
        out.format_tag = wave_tag::pcm;
        result = acmFormatSuggest(source.data(), static_cast<uint32_t>(source.size()), &out,
                                  ACM_FORMATSUGGESTF_WFORMATTAG);
        if (result == MMSYSERR_NOERROR) {
            // Opens to exactly the suggested layout; another PCM layout is refused, as
            // OpensOnlyToTheSuggestedFormat shows for 8 bits.
            result = acmStreamOpen(&stream, source.data(), static_cast<uint32_t>(source.size()),
                                   &out, ACM_STREAMOPENF_NONREALTIME);
        }
    }
    ~OpenStream() {
        if (stream != nullptr) acmStreamClose(stream, 0);
    }
    // Converts src in one prepared header; the output bytes, or the failing result.
    Bytes convert(const Bytes &src, uint32_t dst_length, uint32_t *used = nullptr) {
        // dst_length bounds the output; the result is cut to dst_length_used, and *used reports
        // the source bytes consumed, which counts whole blocks only.
        Bytes dst(dst_length);
        AcmStreamHeader header{};
        header.cb_struct = sizeof header;
        header.src = src.data();
        header.src_length = static_cast<uint32_t>(src.size());
        header.dst = dst.data();
        header.dst_length = dst_length;
        // EXPECT, not ASSERT, so a failing step is reported and the helper still returns its
        // bytes.
        EXPECT_EQ(acmStreamPrepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(acmStreamConvert(stream, &header, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(acmStreamUnprepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
        if (used != nullptr) *used = header.src_length_used;
        dst.resize(header.dst_length_used);
        return dst;
    }
};

std::vector<int16_t> samples(const Bytes &pcm) {
    // A trailing odd byte is dropped; the bytes are copied as they lie, two per sample.
    std::vector<int16_t> s(pcm.size() / 2);
    std::memcpy(s.data(), pcm.data(), s.size() * 2);
    return s;
}

}  // namespace

// Every one of the 256 codes expands as an independent decoder expands it,
// on every path; the run goes on past the last whole vector group.
TEST(G711, EveryCodeMatchesSox) {
    // Without sox the test is skipped, not failed.
    if (!soxtest::sox_available()) GTEST_SKIP() << "sox is not installed";
    soxtest::TempDir dir;
    // codes[i] wraps at 256, so the 23 extra bytes repeat codes 0 to 22.
    Bytes codes(256 + 23);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i);
    soxtest::write_file(dir.path("codes.raw"), codes);
    struct Law {
        const char *encoding;
        void (*expand)(const uint8_t *, uint32_t, uint8_t *, CodePath);
    };
    for (const Law law : {Law{"a-law", alaw_to_s16}, Law{"u-law", mulaw_to_s16}}) {
        SCOPED_TRACE(law.encoding);
        // sox expands the same bytes as raw 8-bit mono into raw signed 16-bit, the reference for
        // both laws.
        ASSERT_TRUE(soxtest::run_sox({"-t", "raw", "-e", law.encoding, "-b", "8", "-c", "1", "-r",
                                      "8000", dir.path("codes.raw"), "-t", "raw", "-e", "signed",
                                      "-b", "16", dir.path("linear.raw")}));
        const Bytes theirs = soxtest::read_file(dir.path("linear.raw"));
        for (CodePath path : codectest::paths()) {
            // Two output bytes per code.
            Bytes ours(2 * codes.size());
            law.expand(codes.data(), static_cast<uint32_t>(codes.size()), ours.data(), path);
            EXPECT_EQ(ours, theirs) << codectest::path_name(path);
        }
    }
}

TEST(CodecSuggest, OffersSixteenBitPcmForTheFormatsItDecodes) {
    struct Case {
        const char *name;
        Bytes source;
        MmResult result;
        uint16_t channels;
    };
    // The IMA stereo case declares 2041 samples in a 2048-byte block; cutting the record's last
    // byte, dropping the extensible extra, or using a sub-format or IMA block size the decoders
    // lack each leads to NOTPOSSIBLE.
    const Case cases[] = {
        {"mu-law stereo", record(wave_tag::mulaw, 2, 8000, 2, 8), MMSYSERR_NOERROR, 2},
        {"a-law mono", record(wave_tag::alaw, 1, 22050, 1, 8), MMSYSERR_NOERROR, 1},
        {"IMA stereo", record(wave_tag::ima_adpcm, 2, 44100, 2048, 4, ima_extra(2041)),
         MMSYSERR_NOERROR, 2},
        {"MS ADPCM mono, standard pairs", record(wave_tag::ms_adpcm, 1, 8000, 256, 4),
         MMSYSERR_NOERROR, 1},
        {"extensible 24-bit PCM, six channels",
         record(wave_tag::extensible, 6, 48000, 18, 24, extensible(24, wave_tag::pcm)),
         MMSYSERR_NOERROR, 6},
        {"extensible float", record(wave_tag::extensible, 2, 48000, 8, 32,
                                    extensible(32, wave_tag::ieee_float)),
         MMSYSERR_NOERROR, 2},
        {"extensible mu-law", record(wave_tag::extensible, 1, 8000, 1, 8,
                                     extensible(8, wave_tag::mulaw)),
         MMSYSERR_NOERROR, 1},
        {"a tag without a codec", record(0x0055, 2, 44100, 1, 0), ACMERR_NOTPOSSIBLE, 0},
        {"extensible of another family",
         [] {
             // Flipping the last byte alters the sub-format tail, so describe_source refuses the
             // record.
             Bytes b = record(wave_tag::extensible, 2, 44100, 4, 16, extensible(16, wave_tag::pcm));
             b.back() ^= 1;
             return b;
         }(),
         ACMERR_NOTPOSSIBLE, 0},
        {"extensible without its sub-format", record(wave_tag::extensible, 2, 44100, 4, 16),
         ACMERR_NOTPOSSIBLE, 0},
        {"extensible of an unknown sub-format",
         record(wave_tag::extensible, 2, 44100, 4, 16, extensible(16, 0x0055)), ACMERR_NOTPOSSIBLE, 0},
        {"IMA of 3 bits", record(wave_tag::ima_adpcm, 1, 8000, 256, 3), ACMERR_NOTPOSSIBLE, 0},
        {"IMA block not whole groups", record(wave_tag::ima_adpcm, 2, 8000, 250, 4),
         ACMERR_NOTPOSSIBLE, 0},
        {"MS ADPCM of 3 channels", record(wave_tag::ms_adpcm, 3, 8000, 256, 4), ACMERR_NOTPOSSIBLE, 0},
        {"MS ADPCM naming more pairs than it holds",
         record(wave_tag::ms_adpcm, 1, 8000, 256, 4, {0xF4, 0x01, 0x07, 0x00, 0x00, 0x01}),
         ACMERR_NOTPOSSIBLE, 0},
        {"MS ADPCM with a coefficient of -32768",
         record(wave_tag::ms_adpcm, 1, 8000, 256, 4, {0xF4, 0x01, 0x01, 0x00, 0x00, 0x80, 0x00, 0x00}),
         ACMERR_NOTPOSSIBLE, 0},
        {"mu-law frame wider than its channels", record(wave_tag::mulaw, 1, 8000, 2, 8),
         ACMERR_NOTPOSSIBLE, 0},
        {"no channels", record(wave_tag::alaw, 0, 8000, 1, 8), ACMERR_NOTPOSSIBLE, 0},
        {"a record cut short", Bytes(15, 0x07), ACMERR_NOTPOSSIBLE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WaveFormatEx out{};
        out.format_tag = wave_tag::pcm;
        // The rate is read from bytes 4 to 6 of the record, the top byte being zero at these
        // rates; records shorter than 8 bytes give 0, and only the accepted cases use the rate.
        const uint32_t rate = c.source.size() >= 8 ? c.source[4] | c.source[5] << 8 | c.source[6] << 16 : 0;
        ASSERT_EQ(acmFormatSuggest(c.source.data(), static_cast<uint32_t>(c.source.size()), &out,
                                   ACM_FORMATSUGGESTF_WFORMATTAG),
                  c.result);
        if (c.result != MMSYSERR_NOERROR) continue;
        EXPECT_EQ(out.format_tag, wave_tag::pcm);
        EXPECT_EQ(out.channels, c.channels);
        EXPECT_EQ(out.samples_per_sec, rate);
        EXPECT_EQ(out.bits_per_sample, 16);
        // Six channels at 48000 Hz give a block of 12 and 576000 bytes per second.
        EXPECT_EQ(out.block_align, 2 * c.channels);
        EXPECT_EQ(out.avg_bytes_per_sec, 2u * c.channels * rate);
        EXPECT_EQ(out.extra_size, 0);
    }
}

TEST(CodecSuggest, RefusesOtherTargetsAndFlags) {
    // Suggestion offers PCM only and needs the tag flag: a float target gives NOTPOSSIBLE, and
    // flags of 0 give INVALFLAG.
    const Bytes source = record(wave_tag::mulaw, 1, 8000, 1, 8);
    WaveFormatEx out{};
    out.format_tag = wave_tag::ieee_float;
    // 18 is the whole record here, as no extra follows cbSize.
    EXPECT_EQ(acmFormatSuggest(source.data(), 18, &out, ACM_FORMATSUGGESTF_WFORMATTAG),
              ACMERR_NOTPOSSIBLE);
    out.format_tag = wave_tag::pcm;
    EXPECT_EQ(acmFormatSuggest(source.data(), 18, &out, 0), MMSYSERR_INVALFLAG);
}

TEST(CodecStream, OpensOnlyToTheSuggestedFormat) {
    const Bytes source = record(wave_tag::alaw, 2, 8000, 2, 8);
    WaveFormatEx out{wave_tag::pcm, 2, 8000, 16000, 2, 8, 0};  // 8-bit: not offered
    AcmStream *stream = nullptr;
    // A refused open leaves the stream null.
    EXPECT_EQ(acmStreamOpen(&stream, source.data(), 18, &out, 0), ACMERR_NOTPOSSIBLE);
    EXPECT_EQ(stream, nullptr);
    // Two channels of 16 bits: block 4, and 32000 bytes per second at 8000 Hz.
    out = WaveFormatEx{wave_tag::pcm, 2, 8000, 32000, 4, 16, 0};
    ASSERT_EQ(acmStreamOpen(&stream, source.data(), 18, &out, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR);
}

// Sizes count whole source blocks only.
TEST(CodecStream, PredictsTheOutputOfWholeBlocks) {
    struct Case {
        const char *name;
        Bytes source;
        uint32_t input;
        uint32_t output;  // 0: not possible
    };
    // A 5-byte stereo mu-law input is two 2-byte blocks, giving 2 * 2 * 2 = 8 bytes. IMA mono
    // 1024-byte blocks hold 2041 frames, so 3000 bytes are two blocks, or 8164 bytes, and a
    // declared 2000 gives 4000 per block. MS ADPCM stereo 512-byte blocks hold 500 frames, so 1024
    // bytes give 4000.
    const Case cases[] = {
        {"mu-law doubles", record(wave_tag::mulaw, 2, 8000, 2, 8), 32768, 65536},
        {"mu-law odd byte of a stereo frame", record(wave_tag::mulaw, 2, 8000, 2, 8), 5, 8},
        {"IMA mono 1024-byte blocks", record(wave_tag::ima_adpcm, 1, 8000, 1024, 4), 3000,
         2 * 2041 * 2},
        {"IMA declares fewer samples", record(wave_tag::ima_adpcm, 1, 8000, 1024, 4, ima_extra(2000)),
         1024, 2000 * 2},
        {"IMA less than a block", record(wave_tag::ima_adpcm, 1, 8000, 1024, 4), 1023, 0},
        {"MS ADPCM stereo 512-byte blocks", record(wave_tag::ms_adpcm, 2, 8000, 512, 4), 1024,
         2 * 500 * 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenStream s(c.source);
        ASSERT_EQ(s.result, MMSYSERR_NOERROR);
        uint32_t output = 0;
        const MmResult result = acmStreamSize(s.stream, c.input, &output, ACM_STREAMSIZEF_SOURCE);
        // When no whole block fits, as with 1023 bytes of 1024-byte blocks, the size request is
        // NOTPOSSIBLE.
        if (c.output == 0) {
            EXPECT_EQ(result, ACMERR_NOTPOSSIBLE);
        } else {
            EXPECT_EQ(result, MMSYSERR_NOERROR);
            EXPECT_EQ(output, c.output);
        }
    }
}

TEST(CodecStream, ConvertsTheWholeBlocksThatFitTheDestination) {
    OpenStream s(record(wave_tag::mulaw, 2, 8000, 2, 8));
    ASSERT_EQ(s.result, MMSYSERR_NOERROR);
    const Bytes src = {0xFF, 0x00, 0x80, 0x7F, 0x01};  // two frames and a stray byte
    uint32_t used = 0;
    // With room, both 2-byte frames decode and 4 source bytes are used; the stray fifth byte is
    // left over.
    EXPECT_EQ(samples(s.convert(src, 64, &used)), (std::vector<int16_t>{0, -32124, 32124, 0}));
    EXPECT_EQ(used, 4u);
    // 7 bytes hold one 4-byte output frame but not two, so only one source frame, 2 bytes, is
    // used.
    EXPECT_EQ(samples(s.convert(src, 7, &used)), (std::vector<int16_t>{0, -32124}));
    EXPECT_EQ(used, 2u);
}

TEST(CodecStream, NeedsAPreparedHeader) {
    OpenStream s(record(wave_tag::alaw, 1, 8000, 1, 8));
    ASSERT_EQ(s.result, MMSYSERR_NOERROR);
    uint8_t src[4] = {};
    uint8_t dst[8];
    AcmStreamHeader header{};
    header.cb_struct = sizeof header;
    header.src = src;
    header.src_length = 4;
    header.dst = dst;
    header.dst_length = 8;
    // Convert and unprepare on a header that was never prepared both give UNPREPARED.
    EXPECT_EQ(acmStreamConvert(s.stream, &header, 0), ACMERR_UNPREPARED);
    EXPECT_EQ(acmStreamUnprepareHeader(s.stream, &header, 0), ACMERR_UNPREPARED);
    // A cb_struct smaller than the header gives INVALPARAM, a nonzero flag INVALFLAG and a null
    // stream INVALHANDLE.
    header.cb_struct = 4;
    EXPECT_EQ(acmStreamPrepareHeader(s.stream, &header, 0), MMSYSERR_INVALPARAM);
    header.cb_struct = sizeof header;
    EXPECT_EQ(acmStreamPrepareHeader(s.stream, &header, 1), MMSYSERR_INVALFLAG);
    EXPECT_EQ(acmStreamPrepareHeader(nullptr, &header, 0), MMSYSERR_INVALHANDLE);
}

// A block with an impossible header becomes silence of its length; the blocks
// around it decode as usual.
TEST(CodecStream, ABadBlockBecomesSilence) {
    struct Case {
        const char *name;
        Bytes source;
        Bytes good_block;
        Bytes bad_block;
        int16_t good_value;
    };
    // IMA: first sample 1000, step index 0; zero codes keep the sample.
    // MS ADPCM: pair 2 is (0, 0), so zero codes give 0 after the seeds 300, 200.
    const Bytes ima_good = {0xE8, 0x03, 0x00, 0x00, 0, 0, 0, 0};
    // Byte 2 is the step index; the valid indices are 0 to 88 (the IMA tests draw them as random()
    // % 89), so 89 lies beyond the table.
    const Bytes ima_bad = {0xE8, 0x03, 89, 0x00, 0, 0, 0, 0};
    // MS ADPCM mono layout: predictor index, step 16, latest 200, older 300, then two zero code
    // bytes; the bad block's predictor 0x07 names a pair the record lacks.
    const Case cases[] = {
        {"IMA step index beyond the table", record(wave_tag::ima_adpcm, 1, 8000, 8, 4), ima_good,
         ima_bad, 1000},
        {"MS ADPCM predictor beyond the pairs", record(wave_tag::ms_adpcm, 1, 8000, 9, 4),
         {0x02, 0x10, 0x00, 0xC8, 0x00, 0x2C, 0x01, 0x00, 0x00},
         {0x07, 0x10, 0x00, 0xC8, 0x00, 0x2C, 0x01, 0x00, 0x00}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenStream s(c.source);
        ASSERT_EQ(s.result, MMSYSERR_NOERROR);
        Bytes src = c.good_block;
        src.insert(src.end(), c.bad_block.begin(), c.bad_block.end());
        src.insert(src.end(), c.good_block.begin(), c.good_block.end());
        // 4096 bytes of room take all three blocks.
        const std::vector<int16_t> out = samples(s.convert(src, 4096));
        // Every block gives the same frame count, so the output splits into three equal parts; the
        // good blocks must match each other, showing that the bad block leaves no state behind for
        // the next one.
        const size_t frames = out.size() / 3;
        ASSERT_EQ(frames * 3, out.size());
        const std::vector<int16_t> first(out.begin(), out.begin() + frames);
        const std::vector<int16_t> middle(out.begin() + frames, out.begin() + 2 * frames);
        const std::vector<int16_t> last(out.begin() + 2 * frames, out.end());
        EXPECT_EQ(middle, std::vector<int16_t>(frames, 0));
        EXPECT_EQ(first, last);
        EXPECT_EQ(first.back(), c.good_value);
    }
}

TEST(CodecStream, ConvertsExtensiblePcmAndFloat) {
    struct Case {
        const char *name;
        Bytes source;
        Bytes src;
        std::vector<int16_t> expected;
    };
    // 0.5 * 32767 truncates to 16383, and -1.0 * 32768 gives -32768.
    const float f[2] = {0.5f, -1.0f};
    Bytes float_src(8);
    std::memcpy(float_src.data(), f, 8);
    const Case cases[] = {
        {"24-bit mono", record(wave_tag::extensible, 1, 8000, 3, 24, extensible(24, wave_tag::pcm)),
         {0x56, 0x34, 0x12, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}, {0x1234, 0x7FFF, -32768}},
        {"float stereo", record(wave_tag::extensible, 2, 8000, 8, 32,
                                extensible(32, wave_tag::ieee_float)),
         float_src, {16383, -32768}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenStream s(c.source);
        ASSERT_EQ(s.result, MMSYSERR_NOERROR);
        EXPECT_EQ(samples(s.convert(c.src, 64)), c.expected);
    }
}
