// Broken and hostile files: each is refused, opens without a loop, or plays
// what it holds and ends, and none makes the plug-in read outside a buffer.
#include "hostile_media.h"
#include "vqaif_fixture.h"

namespace {

const Bytes four_frames = counting_samples(4, 1);
const Bytes common = comm_chunk(1, 4, 16, 44100.0);
const Bytes sound = ssnd_chunk(four_frames);

Bytes cut(const Bytes &file, size_t size) { return Bytes(file.begin(), file.begin() + size); }

// The file with its FORM size field set to the given value.
Bytes form_size(Bytes file, uint32_t size) {
    const Bytes field = be32(size);
    std::copy(field.begin(), field.end(), file.begin() + 4);
    return file;
}

struct BrokenCase {
    const char *name;
    Bytes file;
    bool opens;
    uint32_t rate;                // when it opens
    std::vector<int16_t> played;  // when it opens
};

void PrintTo(const BrokenCase &c, std::ostream *os) { *os << c.name; }

class BrokenFiles : public VqaifTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFiles, AreRefusedOrPlayWhatTheyHold) {
    const BrokenCase &c = GetParam();
    qv_instance *inst = open(c.file, 1);
    ASSERT_EQ(inst != nullptr, c.opens);
    if (inst == nullptr) return;
    EXPECT_EQ(info(inst).rate, c.rate);
    EXPECT_EQ(info(inst).loop_end, 0u);
    EXPECT_EQ(samples16(decode_all(inst)), c.played);
}

const std::vector<int16_t> all_four = {0, 1, 2, 3};

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFiles,
    ::testing::Values(
        BrokenCase{"empty", {}, false, 0, {}},
        BrokenCase{"form_id_only", {'F', 'O', 'R', 'M'}, false, 0, {}},
        BrokenCase{"no_chunks", form({}), false, 0, {}},
        BrokenCase{"truncated_comm", cut(form({common, sound}), 12 + 8 + 10), false, 0, {}},
        BrokenCase{"short_comm", form({chunk("COMM", Bytes(16, 1)), sound}), false, 0, {}},
        BrokenCase{"ssnd_larger_than_the_file",
                   form({common, chunk_claiming("SSND", 1000, concat({Bytes(8, 0), four_frames}))}),
                   false, 0, {}},
        BrokenCase{"truncated_sound", cut(form({common, sound}), form({common, sound}).size() - 1),
                   false, 0, {}},
        BrokenCase{"ssnd_shorter_than_its_header", form({common, chunk("SSND", Bytes(6, 0))}),
                   false, 0, {}},
        // 8 plus this offset wraps to 0 in 32 bits
        BrokenCase{"ssnd_offset_beyond_the_chunk",
                   form({common, chunk("SSND", concat({be32(0xFFFFFFF8u), be32(0), four_frames}))}),
                   false, 0, {}},
        BrokenCase{"zero_channels", form({comm_chunk(0, 4, 16, 44100.0), sound}), false, 0, {}},
        BrokenCase{"zero_bits", form({comm_chunk(1, 4, 0, 44100.0), sound}), false, 0, {}},
        // The walk ends with the file, not where the FORM size says.
        BrokenCase{"ssnd_behind_the_form_size",
                   form_size(form({common, sound}), static_cast<uint32_t>(4 + common.size())),
                   true, 44100, all_four},
        BrokenCase{"form_size_ending_inside_the_sound",
                   form_size(form({common, sound}), static_cast<uint32_t>(4 + common.size() + 9)),
                   true, 44100, all_four},
        BrokenCase{"chunk_of_4_gib", form({chunk_claiming("JUNK", 0xFFFFFFFFu, {}), common, sound}),
                   false, 0, {}},
        // 0x80000001 frames of 2 bytes wrap to offset 2 in 32 bits
        BrokenCase{"marker_far_beyond_the_data",
                   form({common, inst_chunk(1, 1, 2),
                         mark_chunk({{1, 1, ""}, {2, 0x80000001u, ""}}), sound}),
                   false, 0, {}},
        BrokenCase{"rate_zero", form({comm_chunk(1, 4, 16, Bytes(10, 0)), sound}), true, 0,
                   all_four},
        BrokenCase{"rate_with_a_huge_exponent",
                   form({comm_chunk(1, 4, 16, concat({{0x7F, 0xF0, 0xAC, 0x44}, Bytes(6, 0)})),
                         sound}),
                   true, 0, all_four},
        // The count claims two markers; the bytes behind the chunk would read as
        // marker 2 at frame 3.
        BrokenCase{"marker_count_beyond_the_chunk",
                   form({common, sound, inst_chunk(1, 1, 2),
                         chunk("MARK", mark_data({{1, 1, ""}}, 2)), Bytes{0, 2, 0, 0, 0, 3, 0, 0}}),
                   true, 44100, all_four},
        BrokenCase{"marker_count_without_markers", form({common, inst_chunk(1, 1, 2),
                                                         chunk("MARK", be16(3)), sound}),
                   true, 44100, all_four},
        BrokenCase{"frame_count_zero", form({comm_chunk(1, 0, 16, 44100.0), sound}), true, 44100,
                   all_four},
        BrokenCase{"frame_count_beyond_the_data", form({comm_chunk(1, 100, 16, 44100.0), sound}),
                   true, 44100, all_four},
        BrokenCase{"empty_sound", form({common, ssnd_chunk({})}), true, 44100, {}},
        BrokenCase{"tail_shorter_than_a_frame",
                   form({common, ssnd_chunk(concat({four_frames, {0x77}}))}), true, 44100,
                   all_four}),
    CaseName());

// A frame count beyond the frames the sample data holds gives the data's
// frames as the length (the library sizes a static sound's buffer by it), and
// positions then name those frames exactly; a smaller count stays.
TEST_F(VqaifTest, LengthIsNoMoreThanTheFramesTheDataHolds) {
    struct Case {
        const char *name;
        uint16_t channels;
        uint16_t bits;
        uint32_t frames_claimed;
        Bytes samples;
        uint32_t length;
    };
    const Case cases[] = {
        {"100 frames claimed, 4 held", 1, 16, 100, four_frames, 4},
        {"67 M frames claimed in 17 KB", 2, 16, 0x4000000, counting_samples(4352, 2), 4352},
        {"every frame claimed", 2, 24, 0xFFFFFFFF, Bytes(6 * 10, 0x21), 10},
        {"a tail shorter than a frame", 1, 16, 5, concat({four_frames, {0x77}}), 4},
        {"fewer claimed than held", 1, 16, 3, four_frames, 3},
        {"as many as held", 1, 16, 4, four_frames, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qv_instance *inst =
            open(form({comm_chunk(c.channels, c.frames_claimed, c.bits, 44100.0), ssnd_chunk(c.samples)}));
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(info(inst).length, c.length);
    }
    qv_instance *inst = open(form({comm_chunk(1, 100, 16, 44100.0), sound}));
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(plugin.setpos(files.io(), inst, 2), qv_status_done);
    EXPECT_EQ(plugin.getpos(files.io(), inst), 2u);
    EXPECT_EQ(samples16(decode_all(inst)), (std::vector<int16_t>{2, 3}));
}

// Frames [first, end) of a hostile::aiff_stating file as 16-bit output.
std::vector<int16_t> stated_samples(uint32_t first, uint32_t end) {
    std::vector<int16_t> out;
    for (uint32_t frame = first; frame < end; ++frame) {
        out.push_back(hostile::aiff_sample(frame, 0));
        out.push_back(hostile::aiff_sample(frame, 1));
    }
    return out;
}

// The item is COMM's frame count, cut to the frames SSND holds: the length,
// the end of decoding and the positions count the same frames, so that frames
// the count leaves out are never delivered. A count of 0 reports no length
// and leaves the whole data.
TEST_F(VqaifTest, TheFrameCountEndsDecodingAndScalesPositions) {
    struct Case {
        const char *name;
        uint32_t stated;
        uint32_t held;
        uint32_t length;
        uint32_t played;
    };
    const Case cases[] = {
        {"count below the data", 1000, 2000, 1000, 1000},
        {"count above the data", 3000, 2000, 2000, 2000},
        {"count of the data", 2000, 2000, 2000, 2000},
        {"count 0", 0, 2000, 0, 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qv_instance *inst = open(hostile::aiff_stating(c.stated, c.held));
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(info(inst).length, c.length);
        EXPECT_EQ(samples16(decode_all(inst)), stated_samples(0, c.played));
        if (c.length == 0) continue;
        EXPECT_EQ(plugin.getpos(files.io(), inst), c.length);
        const uint32_t middle = c.length / 2;
        EXPECT_EQ(plugin.setpos(files.io(), inst, middle), qv_status_done);
        EXPECT_EQ(plugin.getpos(files.io(), inst), middle);
        EXPECT_EQ(samples16(decode_all(inst)), stated_samples(middle, c.length));
    }
}

// A sustain loop reaching beyond the frame count is refused as one beyond
// the sample data is; without the loop flag the same file opens.
TEST_F(VqaifTest, ASustainLoopBeyondTheFrameCountIsRefused) {
    struct Case {
        const char *name;
        uint32_t stated;
        uint32_t held;
        hostile::AiffLoop loop;
        bool opens;
    };
    const Case cases[] = {
        {"end beyond the count", 50, 100, {10, 80}, false},
        {"begin beyond the count", 50, 100, {60, 80}, false},
        {"end at the count", 50, 100, {10, 50}, true},
        {"within the count", 50, 100, {10, 40}, true},
        {"end beyond the data", 100, 50, {10, 80}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = hostile::aiff_stating(c.stated, c.held, c.loop);
        qv_instance *inst = open(file, 1);
        EXPECT_EQ(inst != nullptr, c.opens);
        if (inst != nullptr) {
            EXPECT_EQ(info(inst).loop_begin, c.loop.begin);
            EXPECT_EQ(info(inst).loop_end, c.loop.end);
        }
        inst = open(file, 0);
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(info(inst).loop_end, 0u);
        EXPECT_EQ(samples16(decode_all(inst)), stated_samples(0, 50));
    }
}

TEST_F(VqaifTest, PositionFunctionsOfAFileWithoutFramesMoveNothing) {
    qv_instance *inst = open(form({comm_chunk(1, 0, 16, 44100.0), sound}));
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(plugin.setpos(files.io(), inst, 2), qv_status_done);
    EXPECT_EQ(plugin.setend(files.io(), inst, 1), qv_status_done);
    EXPECT_EQ(plugin.setloop(files.io(), inst, 0, 2), qv_status_done);
    EXPECT_EQ(plugin.getpos(files.io(), inst), 0u);
    EXPECT_EQ(samples16(decode_all(inst)), all_four);
}

// Every file of a complete AIFF that is cut short is refused: the sound data
// comes last, so any cut leaves SSND claiming more than the file holds.
TEST_F(VqaifTest, EveryTruncationIsRefused) {
    const Bytes file = form({chunk("COMT", Bytes(7, 'c')), comm_chunk(2, 4, 24, 44100.0),
                             inst_chunk(1, 1, 2), mark_chunk({{1, 1, "a"}, {2, 3, "bc"}}),
                             ssnd_chunk(Bytes(24, 0x11), 2)});
    for (size_t size = 0; size < file.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_EQ(open(cut(file, size)), nullptr);
    }
    EXPECT_NE(open(file), nullptr);
}

// Each header byte set to a few telling values: whatever opens reports a
// format the library can take, and plays no more than the file holds, then ends.
TEST_F(VqaifTest, CorruptedHeaderBytesNeverOverrun) {
    const Bytes samples(6 * 40, 0x42);
    const Bytes file = form({comm_chunk(2, 40, 24, 44100.0), inst_chunk(1, 1, 2),
                             mark_chunk({{1, 4, "a"}, {2, 30, "bc"}}), ssnd_chunk(samples, 2)});
    const size_t header_bytes = file.size() - samples.size();
    for (size_t at = 0; at < header_bytes; ++at) {
        for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            Bytes broken = file;
            broken[at] = value;
            qv_instance *inst = open(broken);
            if (inst == nullptr) continue;
            SCOPED_TRACE(testing::Message() << "byte " << at << " = " << int{value});
            const qv_info head = info(inst);
            EXPECT_TRUE(head.channels == 1 || head.channels == 2);
            EXPECT_TRUE(head.bytes_per_sample == 1 || head.bytes_per_sample == 2);
            plugin.setloop(files.io(), inst, 0, 0);
            EXPECT_LE(decode_all(inst, 4096, file.size()).size(), samples.size() + 2);
        }
    }
}

}  // namespace
