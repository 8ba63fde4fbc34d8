// Opening files of every sample width and channel count, and the exact PCM
// that chosen sample values turn into; the rate field; the container walk.
#include "vqaif_fixture.h"

namespace {

// One opening case: the COMM fields and big-endian sample values written into a file, and the rate
// and little-endian PCM the plug-in must report for them. Values are interleaved by channel and
// must hold whole frames.
struct FormatCase {
    const char *name;
    uint16_t channels;
    uint16_t bits;
    double rate;
    uint32_t ssnd_offset;
    bool prefixed;  // 128 bytes in front of FORM
    std::vector<int64_t> values;
    // Not always the written rate: 8000.5 is expected as 8001, and 65537, which needs 17 mantissa
    // bits, as 65536.
    uint32_t expected_rate;
    Bytes expected_pcm;
};

// Lets a failing case print as its name rather than as raw bytes.
void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

// The prefix must be exactly 128 bytes; the container cases refuse 127 and 129.
Bytes with_prefix(const Bytes &file) { return concat({Bytes(128, 0x5A), file}); }

class Formats : public VqaifTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(Formats, OpenAndDeliverTheConvertedSamples) {
    const FormatCase &c = GetParam();
    // For example, "stereo8_offset" has four values over two channels, which makes 2 frames.
    const uint32_t frames = static_cast<uint32_t>(c.values.size() / c.channels);
    // Each value takes bits/8 bytes, so 24-bit samples are written as three bytes each.
    Bytes file = form({comm_chunk(c.channels, frames, c.bits, c.rate),
                       ssnd_chunk(be_samples(c.values, c.bits / 8), c.ssnd_offset)});
    // The prefix goes in front of the whole FORM, so the walk has to find the container at offset
    // 128.
    if (c.prefixed) file = with_prefix(file);

    qv_instance *inst = open(file);
    ASSERT_NE(inst, nullptr);
    const qv_info head = info(inst);
    EXPECT_EQ(head.channels, c.channels);
    // Only 8-bit input stays one byte wide; 16, 24 and 32 bits all come out as 16-bit samples.
    EXPECT_EQ(head.bytes_per_sample, c.bits == 8 ? 1 : 2);
    EXPECT_EQ(head.caps, 0x1F);
    EXPECT_EQ(head.version, 1);
    EXPECT_EQ(head.rate, c.expected_rate);
    EXPECT_EQ(head.length, frames);
    // No INST chunk is written, so no loop is reported even though the default open asks for
    // loops.
    EXPECT_EQ(head.loop_begin, 0u);
    EXPECT_EQ(head.loop_end, 0u);

    // The position is in frames; it is 0 before any decode and equals the length once everything
    // has been handed out.
    EXPECT_EQ(plugin.getpos(files.io(), inst), 0u);
    EXPECT_EQ(decode_all(inst), c.expected_pcm);
    EXPECT_EQ(plugin.getpos(files.io(), inst), frames);
}

// Worked outputs: 8-bit input gets its top bit flipped, so 0x80 becomes 0x00 and 0x7F becomes
// 0xFF. Wider samples keep their two most significant bytes, little-endian: 0x123456 and
// 0x12345678 both give 34 12. The SSND offsets include odd values, 1 and 7, ahead of the samples.
INSTANTIATE_TEST_SUITE_P(
    Widths, Formats,
    ::testing::Values(
        FormatCase{"mono8", 1, 8, 44100, 0, false, {0x80, 0x00, 0x7F, 0xFF}, 44100,
                   {0x00, 0x80, 0xFF, 0x7F}},
        FormatCase{"stereo8_offset", 2, 8, 22050, 4, false, {0x80, 0x7F, 0x01, 0xFF}, 22050,
                   {0x00, 0xFF, 0x81, 0x7F}},
        FormatCase{"mono16", 1, 16, 8000, 0, false, {0x1234, 0x8000, 0x7FFF, 0xFFFF}, 8000,
                   {0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF}},
        FormatCase{"stereo16_prefixed", 2, 16, 48000, 0, true, {0x1234, 0xABCD, 0x0001, 0xFFFE},
                   48000, {0x34, 0x12, 0xCD, 0xAB, 0x01, 0x00, 0xFE, 0xFF}},
        FormatCase{"mono24_halfway_rate", 1, 24, 8000.5, 0, false,
                   {0x123456, 0xFFFF80, 0x7FFFFF, 0x800000}, 8001,
                   {0x34, 0x12, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80}},
        FormatCase{"stereo24_mantissa_cut", 2, 24, 65537, 1, true,
                   {0x123456, 0xABCDEF, 0x0000FF, 0xFFFFFF}, 65536,
                   {0x34, 0x12, 0xCD, 0xAB, 0x00, 0x00, 0xFF, 0xFF}},
        FormatCase{"mono32", 1, 32, 11025, 0, false, {0x12345678, 0xFFFFFFFF, 0x80000000}, 11025,
                   {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80}},
        FormatCase{"stereo32_offset_prefixed", 2, 32, 100000, 7, true,
                   {0x12345678, 0x7FFFFFFF, 0x0000FFFF, 0xFFFF0000}, 100000,
                   {0x34, 0x12, 0xFF, 0x7F, 0x00, 0x00, 0xFF, 0xFF}}),
    CaseName());

// field holds the raw 10-byte extended-precision rate exactly as it sits in COMM.
struct RateCase {
    const char *name;
    Bytes field;
    uint32_t expected;
};

void PrintTo(const RateCase &c, std::ostream *os) { *os << c.name; }

class Rates : public VqaifTest, public ::testing::WithParamInterface<RateCase> {};

// One mono 16-bit frame, so the rate field is the only thing that differs between cases.
TEST_P(Rates, ComeFromTheExtendedField) {
    qv_instance *inst = open(form({comm_chunk(1, 1, 16, GetParam().field), ssnd_chunk({0, 0})}));
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(info(inst).rate, GetParam().expected);
}

// Pads the sign/exponent and leading mantissa bytes with zeros up to 10 bytes. Example: 0x400E
// means exponent 15, so mantissa 0xAC44 gives 44100.
Bytes field(std::initializer_list<uint8_t> head) {
    Bytes out(head);
    out.resize(10, 0);
    return out;
}

// Exponent 0x401E with mantissa 0xFFFF gives 0xFFFF0000, the largest rate expected here. Exponent
// 0x401F, the value 2^32, does not fit 32 bits and gives 0, as do infinity and the all-zero field.
// The sign bit does not affect the result.
INSTANTIATE_TEST_SUITE_P(
    Fields, Rates,
    ::testing::Values(
        RateCase{"cd", field({0x40, 0x0E, 0xAC, 0x44}), 44100},
        RateCase{"phone", field({0x40, 0x0B, 0xFA, 0x00}), 8000},
        RateCase{"sign_ignored", field({0xC0, 0x0E, 0xAC, 0x44}), 44100},
        RateCase{"low_mantissa_bits_cut", field({0x40, 0x0E, 0xAC, 0x44, 0xFF, 0xFF, 0xFF}), 44100},
        RateCase{"just_below_half", extended(8000.49), 8000},
        RateCase{"two_hz", extended(2), 2},
        RateCase{"largest", field({0x40, 0x1E, 0xFF, 0xFF}), 4294901760u},
        RateCase{"zero", field({}), 0},
        RateCase{"one_hz", extended(1), 1},
        RateCase{"beyond_32_bits", field({0x40, 0x1F, 0x80, 0x00}), 0},
        // would wrap to 345 Hz if the exponent were taken modulo 32
        RateCase{"huge_exponent", field({0x40, 0x27, 0xAC, 0x44}), 0},
        RateCase{"infinite", field({0x7F, 0xFF, 0x80, 0x00}), 0}),
    CaseName());

// opens says whether the file must be accepted at all.
struct ContainerCase {
    const char *name;
    Bytes file;
    bool opens;
};

void PrintTo(const ContainerCase &c, std::ostream *os) { *os << c.name; }

class Containers : public VqaifTest, public ::testing::WithParamInterface<ContainerCase> {};

// Every accepted layout must yield the mono 16-bit, 44100 Hz samples 0, 1, 2 from common and
// sound, which shows that those chunks were the ones used.
TEST_P(Containers, AreWalkedChunkByChunk) {
    qv_instance *inst = open(GetParam().file);
    EXPECT_EQ(inst != nullptr, GetParam().opens);
    if (inst != nullptr) {
        EXPECT_EQ(info(inst).rate, 44100u);
        EXPECT_EQ(samples16(decode_all(inst)), (std::vector<int16_t>{0, 1, 2}));
    }
}

// Mono, 3 frames, 16-bit, 44100 Hz.
const Bytes common = comm_chunk(1, 3, 16, 44100.0);
// Three samples counting 0, 1, 2, matching the frame count in common.
const Bytes sound = ssnd_chunk(counting_samples(3, 1));

// Chunk order is free, an odd-sized chunk is followed by its pad byte, and later COMM or SSND
// copies are ignored. A chunk claiming 1000 bytes stops the walk, so only chunks found before it
// count. AIFC and RIFF are refused, as are 3 channels and 12- or 40-bit samples.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Containers,
    ::testing::Values(
        ContainerCase{"plain", form({common, sound}), true},
        ContainerCase{"sound_first", form({sound, common}), true},
        ContainerCase{"odd_chunk_padded", form({chunk("NAME", {'a', 'b', 'c'}), common, sound}),
                      true},
        ContainerCase{"first_of_two_wins",
                      form({common, sound, comm_chunk(2, 3, 8, 8000.0), ssnd_chunk(Bytes(6, 0))}),
                      true},
        ContainerCase{"oversized_chunk_after_both",
                      form({common, sound, chunk_claiming("ANNO", 1000, {'x'})}), true},
        ContainerCase{"oversized_chunk_hides_comm",
                      form({sound, chunk_claiming("ANNO", 1000, Bytes(40, 0)), common}), false},
        ContainerCase{"oversized_chunk_hides_ssnd",
                      form({common, chunk_claiming("ANNO", 1000, Bytes(40, 0)), sound}), false},
        ContainerCase{"prefixed", with_prefix(form({common, sound})), true},
        ContainerCase{"prefix_127", concat({Bytes(127, 0), form({common, sound})}), false},
        ContainerCase{"prefix_129", concat({Bytes(129, 0), form({common, sound})}), false},
        ContainerCase{"aifc", form({common, sound}, "AIFC"), false},
        ContainerCase{"aifc_prefixed", with_prefix(form({common, sound}, "AIFC")), false},
        ContainerCase{"riff", concat({{'R', 'I', 'F', 'F'}, Bytes(4, 0), {'A', 'I', 'F', 'F'},
                                      common, sound}), false},
        ContainerCase{"no_comm", form({sound}), false},
        ContainerCase{"no_ssnd", form({common}), false},
        ContainerCase{"three_channels",
                      form({comm_chunk(3, 1, 16, 44100.0), ssnd_chunk(Bytes(6, 0))}), false},
        ContainerCase{"twelve_bits", form({comm_chunk(1, 3, 12, 44100.0), sound}), false},
        ContainerCase{"forty_bits", form({comm_chunk(1, 3, 40, 44100.0), sound}), false}),
    CaseName());

}  // namespace
