// The sustain loop that INST names through two MARK markers: taken when the
// caller asks for loops, and then played over and over.
#include <algorithm>

#include "vqaif_fixture.h"

namespace {

// Enough frames to hold the markers at 1000 and 5000, with room after them.
constexpr uint32_t frames = 6000;

// loop_flag is passed as the open's loop argument; loop_begin and loop_end are the frame range the
// header must show.
struct LoopCase {
    const char *name;
    uint32_t loop_flag;
    std::vector<Bytes> loop_chunks;  // stand between COMM and SSND
    bool opens;
    uint32_t loop_begin;
    uint32_t loop_end;
};

void PrintTo(const LoopCase &c, std::ostream *os) { *os << c.name; }

// The frames count up from 0, so each decoded sample shows which frame it came from.
Bytes file_with(const std::vector<Bytes> &loop_chunks) {
    std::vector<Bytes> chunks = {comm_chunk(1, frames, 16, 44100.0)};
    chunks.insert(chunks.end(), loop_chunks.begin(), loop_chunks.end());
    chunks.push_back(ssnd_chunk(counting_samples(frames, 1)));
    return form(chunks);
}

// Marker 1 sits at frame 1000 and marker 2 at frame 5000; the INST chunks below name them by these
// ids.
const Bytes markers_1000_5000 = mark_chunk({{1, 1000, "beg"}, {2, 5000, "end"}});

class SustainLoops : public VqaifTest, public ::testing::WithParamInterface<LoopCase> {};

// Taking a loop must never change the reported length.
TEST_P(SustainLoops, AreReadFromTheInstrument) {
    const LoopCase &c = GetParam();
    qv_instance *inst = open(file_with(c.loop_chunks), c.loop_flag);
    ASSERT_EQ(inst != nullptr, c.opens);
    if (inst == nullptr) return;
    EXPECT_EQ(info(inst).loop_begin, c.loop_begin);
    EXPECT_EQ(info(inst).loop_end, c.loop_end);
    EXPECT_EQ(info(inst).length, frames);
}

// Both play modes 1 and 2 give the same range. Mode 0x0100 gives none, so the whole 16-bit mode is
// compared. A marker at frame 6000, the data length, is accepted; 6001 refuses the open. A 19-byte
// INST refuses the open only when loops are asked for. A missing marker, one marker for both ends,
// or a reversed range just leaves no loop.
INSTANTIATE_TEST_SUITE_P(
    Instruments, SustainLoops,
    ::testing::Values(
        LoopCase{"forward", 1, {inst_chunk(1, 1, 2), markers_1000_5000}, true, 1000, 5000},
        LoopCase{"forward_backward", 1, {inst_chunk(2, 1, 2), markers_1000_5000}, true, 1000, 5000},
        LoopCase{"mark_before_inst", 1, {markers_1000_5000, inst_chunk(1, 1, 2)}, true, 1000, 5000},
        LoopCase{"named_markers_passed",
                 1,
                 {inst_chunk(1, 1, 2), mark_chunk({{3, 10, ""}, {4, 20, "a"}, {5, 30, "ab"},
                                                   {2, 5000, "stop"}, {1, 1000, "start"}})},
                 true, 1000, 5000},
        LoopCase{"ends_at_the_last_frame", 1,
                 {inst_chunk(1, 1, 2), mark_chunk({{1, 0, ""}, {2, frames, ""}})}, true, 0, frames},
        LoopCase{"loops_not_asked", 0, {inst_chunk(1, 1, 2), markers_1000_5000}, true, 0, 0},
        LoopCase{"play_mode_zero", 1, {inst_chunk(0, 1, 2), markers_1000_5000}, true, 0, 0},
        LoopCase{"play_mode_high_byte_only", 1, {inst_chunk(0x0100, 1, 2), markers_1000_5000},
                 true, 0, 0},
        LoopCase{"no_mark", 1, {inst_chunk(1, 1, 2)}, true, 0, 0},
        LoopCase{"begin_marker_not_found", 1, {inst_chunk(1, 9, 2), markers_1000_5000}, true, 0, 0},
        LoopCase{"one_marker_for_both", 1, {inst_chunk(1, 1, 1), markers_1000_5000}, true, 0, 0},
        LoopCase{"begin_after_end", 1, {inst_chunk(1, 2, 1), markers_1000_5000}, true, 0, 0},
        LoopCase{"end_beyond_the_data", 1,
                 {inst_chunk(1, 1, 2), mark_chunk({{1, 1000, ""}, {2, frames + 1, ""}})}, false, 0,
                 0},
        LoopCase{"short_instrument", 1, {chunk("INST", Bytes(19, 1)), markers_1000_5000}, false,
                 0, 0},
        LoopCase{"short_instrument_not_read", 0, {chunk("INST", Bytes(19, 1)), markers_1000_5000},
                 true, 0, 0}),
    CaseName());

// Frame numbers of counting samples: each follows the one before, except
// where the loop wraps from its last frame to its first.
void expect_frames_follow(const std::vector<int16_t> &played, int first, int loop_last,
                          int loop_first) {
    // An empty sequence fails rather than passing with nothing checked.
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.front(), first);
    for (size_t i = 1; i < played.size(); ++i) {
        const bool next = played[i] == played[i - 1] + 1;
        // loop_last is the frame before the loop's end, since the end is exclusive; pass -1 to
        // allow no wrap.
        const bool wrap = played[i - 1] == loop_last && played[i] == loop_first;
        ASSERT_TRUE(next || wrap) << "frame " << played[i] << " after " << played[i - 1];
    }
}

// With the loop 1000 to 5000, frames run 0 to 4999 once, then 4000 frames for each pass: 5000 + 6
// × 4000 = 29000, and the last 1000 frames start an eighth pass.
TEST_F(VqaifTest, SustainLoopRepeatsUntilCleared) {
    qv_instance *inst = open(file_with({inst_chunk(1, 1, 2), markers_1000_5000}));
    ASSERT_NE(inst, nullptr);

    const std::vector<int16_t> looping = samples16(decode(inst, 2 * 30000));
    // The full request is met, because the loop keeps supplying frames.
    ASSERT_EQ(looping.size(), 30000u);
    expect_frames_follow(looping, 0, 4999, 1000);
    // Frame 5000 is never played while looping, since the loop end is exclusive.
    EXPECT_EQ(*std::max_element(looping.begin(), looping.end()), 4999);
    // frame 1000 once on the way in, then at each of the 7 wraps
    EXPECT_EQ(std::count(looping.begin(), looping.end(), 1000), 8);
    // A loop in force keeps the decoder from ending.
    EXPECT_EQ(plugin.isend(files.io(), inst), 0u);

    // An end of 0 clears the loop.
    EXPECT_EQ(plugin.setloop(files.io(), inst, 0, 0), qv_status_done);
    std::vector<int16_t> rest = samples16(decode_all(inst));
    // Putting the last looped frame first makes the check cover the seam between the two reads.
    rest.insert(rest.begin(), looping.back());
    expect_frames_follow(rest, looping.back(), 4999, 1000);
    // Once the loop is cleared, playback runs on to the last frame, 5999.
    EXPECT_EQ(rest.back(), static_cast<int16_t>(frames - 1));
    EXPECT_EQ(plugin.isend(files.io(), inst), 1u);
}

TEST_F(VqaifTest, FileWithALoopPlaysStraightWhenLoopsAreNotAsked) {
    qv_instance *inst = open(file_with({inst_chunk(1, 1, 2), markers_1000_5000}), 0);
    ASSERT_NE(inst, nullptr);
    const std::vector<int16_t> played = samples16(decode_all(inst));
    ASSERT_EQ(played.size(), frames);
    // The -1 sentinels match no frame, so any wrap fails the check.
    expect_frames_follow(played, 0, -1, -1);
}

}  // namespace
