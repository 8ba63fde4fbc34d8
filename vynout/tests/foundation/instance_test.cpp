/*
 * Tests how vyn_const_utl builds an instance from a client's callback record and how destroy gives
 * it back. The record is read entry by entry up to the size the client passes. The memory pair and
 * the seven file callbacks are each taken only as a complete set; otherwise the defaults stand in.
 * Other tests check that the instance is one block from the client's alloc, freed once by the
 * table's destroy, and that every slot of that table is filled.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "counting_client.h"
#include "instance.h"

namespace {

// Each record entry is one function pointer, so sizes are counted in pointer widths.
constexpr uint32_t kEntry = sizeof(void *);

struct SizeCase {
    uint32_t size;
    bool client_memory;
    bool client_files;
};

class RecordSize : public ::testing::TestWithParam<SizeCase> {};

// Only whole entries are copied, at most nine; a partial memory pair or file
// set falls back to the defaults as a whole.
TEST_P(RecordSize, TakesWholeEntriesAndCompleteSets) {
    const SizeCase c = GetParam();
    CountingClient client;
    const vyn_utl record = client.record();
    vyn_instance *inst = vyn_const_utl(&client, &record, c.size);
    ASSERT_NE(inst, nullptr);
    // The client's alloc runs once, for the instance itself, and only when both alloc and free
    // were taken.
    EXPECT_EQ(client.allocs, c.client_memory ? 1 : 0);

    // The service block reaches the client's open only when all seven file
    // callbacks were taken.
    const int32_t handle = inst->fileio.open(&inst->fileio, "/nonexistent/x", qv_open_read);
    if (c.client_files) {
        EXPECT_EQ(client.opens, 1);
        EXPECT_EQ(handle, 7);
    } else {
        EXPECT_EQ(client.opens, 0);
        // -1 is the default invalid handle; the default open finds no file under a folder that
        // does not exist.
        EXPECT_EQ(handle, -1);
    }
    vyn_api_of(inst)->destroy(inst);
    EXPECT_EQ(client.frees, c.client_memory ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordSize,
    ::testing::Values(SizeCase{0, false, false}, SizeCase{3, false, false},
                      SizeCase{kEntry - 1, false, false},
                      SizeCase{kEntry + 2, false, false},      // alloc alone
                      SizeCase{2 * kEntry, true, false},       // the memory pair
                      SizeCase{9 * kEntry - 1, true, false},   // write cut off
                      SizeCase{9 * kEntry, true, true},
                      SizeCase{9 * kEntry + 100, true, true},  // extra bytes ignored
                      SizeCase{0xFFFFFFFFu, true, true}));

TEST(Instance, NullRecordGivesDefaults) {
    // A null record with a nonzero size counts as no record.
    vyn_instance *inst = vyn_const_utl(nullptr, nullptr, sizeof(vyn_utl));
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->fileio.isinvalid(&inst->fileio, -1), 1);
    vyn_api_of(inst)->destroy(inst);
}

// Dropping free breaks only the memory pair. The file callbacks are still complete and are taken,
// so open returns the client's 7.
TEST(Instance, FileCallbacksWithoutMemoryPairAreKept) {
    CountingClient client;
    vyn_utl record = client.record();
    record.free = nullptr;
    vyn_instance *inst = vyn_const_utl(&client, &record, sizeof record);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(client.allocs, 0);
    EXPECT_EQ(inst->fileio.open(&inst->fileio, "x", qv_open_read), 7);
    vyn_api_of(inst)->destroy(inst);
}

TEST(Instance, FailedAllocGivesNullAndFreesNothing) {
    CountingClient client;
    client.fail_alloc = true;
    const vyn_utl record = client.record();
    // Construction gives null when the client's alloc refuses, and free is never called for the
    // block that was not made.
    EXPECT_EQ(vyn_const_utl(&client, &record, sizeof record), nullptr);
    EXPECT_EQ(client.allocs, 1);
    EXPECT_EQ(client.frees, 0);
}

TEST(Instance, DestroyGivesTheOneBlockBackOnce) {
    CountingClient client;
    vyn_instance *inst = vyn_const(&client, CountingClient::alloc, CountingClient::release);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(client.allocs, 1);
    EXPECT_EQ(client.live.count(inst), 1u);
    // At least (3073 + 16385) 16-bit entries, for octave indices 0..3072 and level indices
    // 0..16384, make 38916 bytes, just over 38 × 1024 = 38912.
    EXPECT_GT(sizeof(vyn_instance), 38u * 1024u);  // the tables live inside the one block
    vyn_api_of(inst)->destroy(inst);
    EXPECT_EQ(client.frees, 1);
    EXPECT_TRUE(client.live.empty());
}

TEST(Instance, ConstWithPartialPairUsesDefaultMemory) {
    CountingClient client;
    // Without free the pair is incomplete, so alloc is never called and the default memory is
    // used.
    vyn_instance *inst = vyn_const(&client, CountingClient::alloc, nullptr);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(client.allocs, 0);
    vyn_api_of(inst)->destroy(inst);
}

TEST(Instance, VersionAndReservedSlots) {
    EXPECT_EQ(vyn_version(), 0x2F03u);
    vyn_instance *inst = vyn_const_utl(nullptr, nullptr, 0);
    ASSERT_NE(inst, nullptr);
    const vyn_api *api = vyn_api_of(inst);
    // reserved14 returns nothing; it only has to be callable.
    EXPECT_EQ(api->reserved13(1, 2, 3), VYN_DSERR_INVALIDCALL);
    api->reserved14(5);
    // The two text-charset slots share one function.
    EXPECT_EQ(api->file_text_cset, api->file_text_cset2);
    // Every slot is filled.
    void *slots[66];
    // The count of 66 is tied to the table's size, assuming pointer-sized slots, so a slot added
    // or removed breaks the build here rather than the loop.
    static_assert(sizeof(vyn_api) == sizeof slots);
    std::memcpy(slots, api, sizeof slots);
    for (int i = 0; i < 66; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
    api->destroy(inst);
}

TEST(Instance, DestroyOfNullDoesNothing) {
    vyn_instance *inst = vyn_const_utl(nullptr, nullptr, 0);
    ASSERT_NE(inst, nullptr);
    // Copied first, so the same function serves both the null call and the real destroy.
    auto destroy = vyn_api_of(inst)->destroy;
    destroy(nullptr);
    destroy(inst);
}

TEST(Instance, FirstGenerationSlotsForward) {
    vyn_instance *inst = vyn_const_utl(nullptr, nullptr, 0);
    ASSERT_NE(inst, nullptr);
    const vyn_api *api = vyn_api_of(inst);
    // Without an open device both generations refuse alike.
    EXPECT_EQ(api->device_open_v1(inst, "no such device name", 2, 16, 44100, nullptr, 2, 9, 9),
              api->device_open(inst, "no such device name", 2, 16, 44100, nullptr, 2));
    EXPECT_EQ(api->sound_load_v1(inst, nullptr, nullptr), nullptr);
    EXPECT_EQ(api->sound_status_v1(inst, nullptr), api->sound_status(nullptr));
    EXPECT_EQ(api->sound_play_v1(inst, nullptr, 0), VYN_E_INVALIDARG);
    api->destroy(inst);
}

}  // namespace
