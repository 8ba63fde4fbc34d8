// The plug-in as the library meets it: its identity, item index,
// allocation failure and calls on a null instance.
#include <string>

#include "vqaif_fixture.h"

namespace {

// Four mono 16-bit frames holding 0, 1, 2, 3.
Bytes small_file() {
    return form({comm_chunk(1, 4, 16, 44100.0), ssnd_chunk(counting_samples(4, 1))});
}

}  // namespace

TEST_F(VqaifTest, IdentifiesItself) {
    ASSERT_NE(plugin.credit, nullptr);
    // rfind from position 0 tests only that the credit starts with this text.
    EXPECT_EQ(std::string(plugin.credit()).rfind("AIFF decoder for VYNOUT V0.47+2", 0), 0u);
    EXPECT_EQ(plugin.version(), 0x2800u);
}

TEST_F(VqaifTest, OnlyItemZeroExists) {
    files.add_file(path, small_file());
    // The fourth argument is the item index; item 1 is refused even though the file is valid.
    EXPECT_EQ(plugin.open(files.io(), 1, path, 1, 0), nullptr);
    EXPECT_NE(open(small_file()), nullptr);
}

TEST_F(VqaifTest, RefusesWhenTheInstanceCannotBeAllocated) {
    files.add_file(path, small_file());
    // The very first allocation fails; TearDown still checks that nothing was left allocated or
    // open.
    files.fail_allocations_from(0);
    EXPECT_EQ(plugin.open(files.io(), 1, path, 0, 0), nullptr);
}

TEST_F(VqaifTest, RefusesAMissingFile) {
    EXPECT_EQ(plugin.open(files.io(), 1, "missing.aif", 0, 0), nullptr);
}

TEST_F(VqaifTest, NullInstanceGivesTheFailureResults) {
    qv_fileio *io = files.io();
    uint8_t buffer[4];
    // A null instance counts as ended, decodes nothing and is at position 0.
    EXPECT_EQ(plugin.isend(io, nullptr), 1u);
    EXPECT_EQ(plugin.decode(io, nullptr, buffer, sizeof buffer), 0u);
    EXPECT_EQ(plugin.getpos(io, nullptr), 0u);
    EXPECT_EQ(plugin.setpos(io, nullptr, 0), qv_status_bad);
    EXPECT_EQ(plugin.setend(io, nullptr, 0), qv_status_bad);
    EXPECT_EQ(plugin.setloop(io, nullptr, 0, 1), qv_status_bad);
    // Closing a null instance must simply return.
    plugin.close(io, nullptr);
}

TEST_F(VqaifTest, EmptyDecodeCallReadsNothing) {
    qv_instance *inst = open(small_file());
    ASSERT_NE(inst, nullptr);
    uint8_t buffer[4];
    // A size of 0 returns 0 whether or not the buffer is null.
    EXPECT_EQ(plugin.decode(files.io(), inst, nullptr, 0), 0u);
    EXPECT_EQ(plugin.decode(files.io(), inst, buffer, 0), 0u);
    EXPECT_EQ(plugin.getpos(files.io(), inst), 0u);  // no refill ran
    EXPECT_EQ(samples16(decode_all(inst)), (std::vector<int16_t>{0, 1, 2, 3}));
}
