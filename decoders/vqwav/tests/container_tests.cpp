/*
 * Tests of opening a WAVE file: the description the open fills in for each layout, finding chunks
 * among unknown ones or behind a prefix, the files it refuses, codec channel counts beyond 8 bits,
 * and the return of every block and handle when an allocation fails. Each case builds a file in
 * memory with the riff, chunk and fmt helpers and opens it through WaveSession. The session's info
 * is then compared byte for byte with an expected qv_info, or the data is decoded back and
 * compared with what was written.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "hostile_media.h"
#include "wave_fixture.h"

using namespace wavtest;

namespace {

// Byte i is i*7+3 modulo 256. Because 7 is odd, any 256 consecutive bytes are all different, so a
// dropped, doubled or shifted byte changes the decoded output.
Bytes ramp_bytes(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// 16-bit stereo PCM at 44100 Hz, 4 bytes a frame; most cases start from it.
const Bytes pcm16_stereo = fmt(1, 2, 44100, 4, 16);

}  // namespace

// The description at the head of the instance, for the layouts a file may take.
TEST(VqwavOpen, DescribesThePcmItDelivers) {
    const Bytes data = ramp_bytes(4000);
    struct Case {
        const char *name;
        Bytes file;
        qv_info expected;
    };
    // Expected fields in order: channels, bytes per sample, caps, version, rate, length, then the
    // two loop fields at 0. Lengths come from whole frames of the 4000 data bytes: 4000/4 = 1000,
    // 24-bit mono 4000/3 = 1333, six channels 4000/12 = 333, mixed to 2. For mu-law the fact is
    // 1999; 2000 one-byte-frame blocks make all_but_last 1999, so fact_length keeps it. PCM
    // ignores its fact of 7.
    const Case cases[] = {
        {"16-bit stereo", riff({chunk("fmt ", pcm16_stereo), chunk("data", data)}),
         {2, 2, 0x1F, 1, 44100, 1000, 0, 0}},
        {"fmt of 18 bytes",
         riff({chunk("fmt ", concat({pcm16_stereo, {0, 0}})), chunk("data", data)}),
         {2, 2, 0x1F, 1, 44100, 1000, 0, 0}},
        {"8-bit mono", riff({chunk("fmt ", fmt(1, 1, 8000, 1, 8)), chunk("data", data)}),
         {1, 1, 0x1F, 1, 8000, 4000, 0, 0}},
        {"8-bit stereo", riff({chunk("fmt ", fmt(1, 2, 8000, 2, 8)), chunk("data", data)}),
         {2, 1, 0x1F, 1, 8000, 2000, 0, 0}},
        {"24-bit mono", riff({chunk("fmt ", fmt(1, 1, 96000, 3, 24)), chunk("data", data)}),
         {1, 2, 0x1F, 1, 96000, 1333, 0, 0}},
        {"32-bit stereo", riff({chunk("fmt ", fmt(1, 2, 48000, 8, 32)), chunk("data", data)}),
         {2, 2, 0x1F, 1, 48000, 500, 0, 0}},
        {"float 32 mono", riff({chunk("fmt ", fmt(3, 1, 22050, 4, 32)), chunk("data", data)}),
         {1, 2, 0x1F, 1, 22050, 1000, 0, 0}},
        {"float 64 stereo", riff({chunk("fmt ", fmt(3, 2, 22050, 16, 64)), chunk("data", data)}),
         {2, 2, 0x1F, 1, 22050, 250, 0, 0}},
        {"six channels of 16 bits", riff({chunk("fmt ", fmt(1, 6, 48000, 12, 16)), chunk("data", data)}),
         {2, 2, 0x1F, 1, 48000, 333, 0, 0}},
        {"PCM with a fact of another length",
         riff({chunk("fmt ", pcm16_stereo), chunk("fact", u32_data(7)), chunk("data", data)}),
         {2, 2, 0x1F, 1, 44100, 1000, 0, 0}},
        {"IMA ADPCM takes its length from fact",
         riff({chunk("fmt ", concat({fmt(0x11, 1, 8000, 256, 4), {2, 0, 0xF9, 0x01}})),
               chunk("fact", u32_data(7300)), chunk("data", data)}),
         {1, 2, 0x1F, 1, 8000, 7300, 0, 0}},
        {"mu-law with a fact of 8 bytes",
         riff({chunk("fmt ", fmt(7, 2, 8000, 2, 8)), chunk("fact", Bytes{0xCF, 7, 0, 0, 9, 9, 9, 9}),
               chunk("data", data)}),
         {2, 2, 0x1F, 1, 8000, 1999, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WaveSession s(c.file);
        ASSERT_TRUE(s.is_open());
        // The streamed fields show which member differs when the bytewise comparison fails.
        EXPECT_EQ(std::memcmp(&s.info(), &c.expected, sizeof(qv_info)), 0)
            << "channels " << int(s.info().channels) << ", bytes " << int(s.info().bytes_per_sample)
            << ", caps " << int(s.info().caps) << ", version " << int(s.info().version) << ", rate "
            << s.info().rate << ", length " << s.info().length;
    }
}

// Chunks are found in any company: unknown chunks of odd size with their pad
// byte, a LIST between "fmt " and "data", a "fmt " of odd size, a prefix of
// 128 bytes. Every layout delivers the same sample data.
TEST(VqwavOpen, FindsTheChunksWhereverTheyStand) {
    const Bytes data = ramp_bytes(400);
    const Bytes info_list = chunk("LIST", concat({{'I', 'N', 'F', 'O'}, chunk("INAM", {'x', 0})}));
    struct Case {
        const char *name;
        Bytes file;
    };
    // The two prefix cases are 128 bytes each (12 + 116 in the second). In the second, the prefix
    // is a RIFF header of another form, so the open must look past it to the WAVE behind.
    const Case cases[] = {
        {"plain", riff({chunk("fmt ", pcm16_stereo), chunk("data", data)})},
        {"odd unknown chunks", riff({chunk("junk", {1, 2, 3}), chunk("fmt ", pcm16_stereo),
                                     chunk("odd!", {9}), chunk("data", data)})},
        {"LIST between", riff({chunk("fmt ", pcm16_stereo), info_list, chunk("data", data)})},
        {"fmt of odd size", riff({chunk("fmt ", concat({pcm16_stereo, {0, 0, 0}})),
                                  chunk("data", data)})},
        {"128-byte prefix",
         concat({Bytes(128, 0xAB), riff({chunk("fmt ", pcm16_stereo), chunk("data", data)})})},
        {"prefix that itself begins RIFF", concat({Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '},
                                                   Bytes(116, 0),
                                                   riff({chunk("fmt ", pcm16_stereo), chunk("data", data)})})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WaveSession s(c.file);
        ASSERT_TRUE(s.is_open());
        EXPECT_EQ(s.getpos(), 0u);
        EXPECT_EQ(s.decode_all(), data);
        // 400 data bytes in 4-byte frames end at position 100.
        EXPECT_EQ(s.getpos(), 100u);
        EXPECT_EQ(s.isend(), 1u);
    }
}

// What the open refuses, with whatever it took given back.
TEST(VqwavOpen, RefusesWhatItCannotServe) {
    const Bytes data = ramp_bytes(64);
    const Bytes ima_fmt = concat({fmt(0x11, 1, 8000, 256, 4), {2, 0, 0xF9, 0x01}});
    struct Case {
        const char *name;
        Bytes file;
        uint32_t pcm_index;
    };
    // Each case trips one refusal in open_wave or its helpers. "item 1" asks for a pcm_index the
    // file does not have. Compressed tags need a fact before data. PCM bits must be a multiple of
    // 8 up to 32, float 32 or 64, and bits 0 is refused before any codec is asked.
    const Case cases[] = {
        {"item 1", riff({chunk("fmt ", pcm16_stereo), chunk("data", data)}), 1},
        {"data before fmt", riff({chunk("data", data), chunk("fmt ", pcm16_stereo)}), 0},
        {"fact after data", riff({chunk("fmt ", ima_fmt), chunk("data", data), chunk("fact", u32_data(1))}), 0},
        {"fact shorter than 4 bytes",
         riff({chunk("fmt ", ima_fmt), chunk("fact", {1, 0, 0}), chunk("data", data)}), 0},
        {"compressed without fact", riff({chunk("fmt ", ima_fmt), chunk("data", data)}), 0},
        {"extensible without fact",
         riff({chunk("fmt ", fmt(0xFFFE, 2, 44100, 4, 16)), chunk("data", data)}), 0},
        {"a tag without a codec",
         riff({chunk("fmt ", fmt(0x55, 2, 44100, 1, 4)), chunk("fact", u32_data(9)), chunk("data", data)}), 0},
        {"PCM of 12 bits", riff({chunk("fmt ", fmt(1, 1, 8000, 2, 12)), chunk("data", data)}), 0},
        {"PCM of 40 bits", riff({chunk("fmt ", fmt(1, 1, 8000, 5, 40)), chunk("data", data)}), 0},
        {"float of 16 bits", riff({chunk("fmt ", fmt(3, 1, 8000, 2, 16)), chunk("data", data)}), 0},
        {"bits 0", riff({chunk("fmt ", fmt(1, 1, 8000, 2, 0)), chunk("data", data)}), 0},
        {"compressed with bits 0",
         riff({chunk("fmt ", fmt(7, 1, 8000, 1, 0)), chunk("fact", u32_data(9)), chunk("data", data)}), 0},
        {"no data", riff({chunk("fmt ", pcm16_stereo)}), 0},
        {"no fmt", riff({chunk("data", data)}), 0},
        {"not WAVE", [&] {
             Bytes b = riff({chunk("fmt ", pcm16_stereo), chunk("data", data)});
             // Offset 8 holds the RIFF form type, so one changed byte leaves a RIFF file that is
             // not WAVE.
             b[8] = 'A';
             return b;
         }(), 0},
        {"shorter than 128 bytes without RIFF", Bytes(100, 0), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WaveSession s(c.file, c.pcm_index);
        EXPECT_FALSE(s.is_open());
    }
}

// qv_info holds the channels in 8 bits: a codec's output of 256 channels or
// more is refused at the open, never reported wrapped (258 would read as 2).
// Three channels open as they are; the library refuses them.
TEST(VqwavOpen, RefusesChannelCountsTheDescriptionCannotHold) {
    using hostile::WaveCodec;
    // Each codec is tried with 3, 256 and 258 channels; the last two exceed what qv_info's 8-bit
    // channel field holds.
    for (const WaveCodec codec :
         {WaveCodec::alaw, WaveCodec::ima_adpcm, WaveCodec::extensible_mulaw}) {
        for (const uint16_t channels : {3, 256, 258}) {
            SCOPED_TRACE(testing::Message() << hostile::codec_name(codec) << ", " << channels
                                            << " channels");
            WaveSession s(hostile::wave_of_channels(codec, channels));
            // 256 and 258 fail the open's check of out_format.channels against UINT8_MAX instead
            // of being stored truncated.
            if (channels > 255) {
                EXPECT_FALSE(s.is_open());
                continue;
            }
            ASSERT_TRUE(s.is_open());
            EXPECT_EQ(s.info().channels, channels);
            // Codec output is 16-bit, because set_out_format gives 8 bits only to 8-bit PCM.
            EXPECT_EQ(s.info().bytes_per_sample, 2);
        }
    }
}

TEST(VqwavOpen, GivesEverythingBackWhenAnAllocationFails) {
    // A mu-law file, so the open copies both the fmt and the fact chunk and opens a codec stream.
    const Bytes file = riff({chunk("fmt ", concat({fmt(7, 1, 8000, 1, 8), {0, 0}})),
                             chunk("fact", u32_data(16)), chunk("data", ramp_bytes(16))});
    // Allocation failure starts at the first, second and third allocation in turn. Each open must
    // return null and leave no live block and no open handle.
    for (int failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(failing);
        MemoryFileIO files;
        files.add_file("f.wav", file);
        files.fail_allocations_from(failing);
        EXPECT_EQ(vqwav().open(files.io(), 1, "f.wav", 0, 0), nullptr);
        EXPECT_EQ(files.live_blocks(), 0);
        EXPECT_EQ(files.open_handles(), 0);
    }
}
