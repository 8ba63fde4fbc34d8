#include <gtest/gtest.h>

#include <vector>

#include "chunk_reader.h"
#include "memory_fileio.h"

namespace {

// A file whose byte at offset i is i modulo 251, so that a byte read tells
// where the reader stood.
std::vector<uint8_t> numbered(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
    return bytes;
}

class ChunkReader : public ::testing::Test {
protected:
    void open_file(size_t size) {
        files.add_file("f", numbered(size));
        ASSERT_EQ(reader_open(io(), &reader, "f", qv_open_read), 1);
    }
    void TearDown() override {
        reader_close(io(), &reader);
        EXPECT_EQ(files.open_handles(), 0);
    }
    qv_fileio *io() { return files.io(); }
    // The file offset of the next byte, read through the reader.
    int next_byte() {
        uint8_t byte = 0;
        return reader_read(io(), &reader, &byte, 1) == 1 ? byte : -1;
    }

    MemoryFileIO files;
    chunk_reader reader{};
};

TEST_F(ChunkReader, OpensOnceAndClosesHarmlessly) {
    open_file(200);
    EXPECT_EQ(reader.size, 200u);
    EXPECT_EQ(reader.position, 0u);
    EXPECT_EQ(next_byte(), 0);
    const int32_t handle = reader.handle;
    EXPECT_EQ(reader_open(io(), &reader, "f", qv_open_read), 0);  // already open
    EXPECT_EQ(reader.handle, handle);
    EXPECT_EQ(files.open_handles(), 1);
    reader_close(io(), &reader);
    EXPECT_EQ(reader.is_open, 0);
    EXPECT_EQ(reader.handle, -1);
    reader_close(io(), &reader);
    EXPECT_EQ(files.open_handles(), 0);
}

TEST_F(ChunkReader, AMissingFileLeavesTheRecordClosed) {
    EXPECT_EQ(reader_open(io(), &reader, "absent", qv_open_read), 0);
    EXPECT_EQ(reader.is_open, 0);
    reader_close(io(), &reader);
    EXPECT_EQ(files.open_handles(), 0);
}

// Behind a base of 128 in a file of 200 bytes, offset 0 is file byte 128 and
// the prefix cannot be reached again.
TEST_F(ChunkReader, CountsFromTheBaseAndNeverGoesBelowIt) {
    open_file(200);
    ASSERT_EQ(reader_setbase(io(), &reader, 128), 1);
    EXPECT_EQ(reader_seek(io(), &reader, 0, 0), 0u);
    EXPECT_EQ(reader_seek(io(), &reader, 1, 0), 0u);
    EXPECT_EQ(next_byte(), 128);
    EXPECT_EQ(reader_seek(io(), &reader, 0, 4), 4u);
    EXPECT_EQ(reader_seek(io(), &reader, 1, -10), 0u);
    EXPECT_EQ(reader.position, 128u);
    EXPECT_EQ(next_byte(), 128);
    EXPECT_EQ(reader_seek(io(), &reader, 2, 0), 72u);
    EXPECT_EQ(reader_seek(io(), &reader, 2, -150), 0u);
    EXPECT_EQ(next_byte(), 128);
    EXPECT_EQ(reader_seek(io(), &reader, 7, 5), 0u);  // unknown origin: no seek
    EXPECT_EQ(reader.position, 129u);
    EXPECT_EQ(next_byte(), 129);
}

// A seek that the service refuses goes where it was sent, never below the
// base: the next read seeks there first, and gives nothing while that fails,
// rather than bytes from wherever the file stands.
TEST_F(ChunkReader, AFailedSeekIsMadeAgainByTheReadThatNeedsIt) {
    open_file(200);
    ASSERT_EQ(reader_setbase(io(), &reader, 10), 1);
    EXPECT_EQ(reader_seek(io(), &reader, 0, 50), 50u);
    EXPECT_EQ(reader_seek(io(), &reader, 2, -300), 0u);  // before the start: the base
    EXPECT_EQ(next_byte(), 10);

    files.fail_seek(files.seeks());
    EXPECT_EQ(reader_seek(io(), &reader, 1, 39), 40u);
    EXPECT_EQ(next_byte(), 50);

    files.fail_seek(files.seeks());
    EXPECT_EQ(reader_seek(io(), &reader, 0, 90), 90u);
    files.fail_seek(files.seeks());  // and the read's own seek
    EXPECT_EQ(next_byte(), -1);
    EXPECT_EQ(reader.faltered, 1);
    EXPECT_EQ(next_byte(), 100);
    // A relative seek counts from where the reader was sent, not from where
    // the file stands.
    files.fail_seek(files.seeks());
    EXPECT_EQ(reader_seek(io(), &reader, 0, 20), 20u);
    EXPECT_EQ(reader_seek(io(), &reader, 1, 5), 25u);
    EXPECT_EQ(next_byte(), 35);
}

// The service may give fewer bytes than asked: the rest is asked for. A read
// that fails, or that the service ends early, gives what came, and the next
// read seeks to the byte after it first, wherever the failure left the file.
TEST_F(ChunkReader, ShortCountsAreAskedAgainAndFailuresLoseNoPlace) {
    open_file(200);
    std::vector<uint8_t> buffer(100);
    files.cap_reads(1);
    ASSERT_EQ(reader_read(io(), &reader, buffer.data(), 100), 100u);
    EXPECT_EQ(buffer[99], 99);
    EXPECT_EQ(reader.faltered, 0);
    files.cap_reads(0);

    using FailedRead = MemoryFileIO::FailedRead;
    for (const FailedRead how : {FailedRead::file_stays, FailedRead::file_moves_half}) {
        ASSERT_EQ(reader_seek(io(), &reader, 0, 100), 100u);
        files.fail_read(files.reads(), how);
        EXPECT_EQ(reader_read(io(), &reader, buffer.data(), 40), 0u);
        EXPECT_EQ(reader.faltered, 1);
        EXPECT_EQ(next_byte(), 100);
    }

    // Seven bytes, then a failure: the seven are given, and the read after
    // them begins at the eighth.
    files.cap_reads(7);
    files.fail_read(files.reads() + 1, FailedRead::file_moves_half);
    EXPECT_EQ(reader_read(io(), &reader, buffer.data(), 40), 7u);
    EXPECT_EQ(buffer[6], 107);
    EXPECT_EQ(next_byte(), 108);
}

// A read refused at the end of the file is the file's answer, not the
// service's failure.
TEST_F(ChunkReader, ARefusedReadIsNoFailureOfTheService) {
    open_file(200);
    uint8_t buffer[8];
    EXPECT_EQ(reader_seek(io(), &reader, 0, 196), 196u);
    EXPECT_EQ(reader_read(io(), &reader, buffer, 8), 0u);
    EXPECT_EQ(reader.faltered, 0);
    EXPECT_EQ(next_byte(), 196);
}

// Without the file's size no read could be held within it.
TEST_F(ChunkReader, AFileWhoseSizeCannotBeLearnedDoesNotOpen) {
    files.add_file("f", numbered(200));
    files.fail_seek(0);
    EXPECT_EQ(reader_open(io(), &reader, "f", qv_open_read), 0);
    EXPECT_EQ(reader.is_open, 0);
    EXPECT_EQ(files.open_handles(), 0);
}

TEST_F(ChunkReader, RefusesABaseBeyondTheEnd) {
    open_file(200);
    ASSERT_EQ(reader_setbase(io(), &reader, 100), 1);
    EXPECT_EQ(reader_setbase(io(), &reader, 201), 0);
    EXPECT_EQ(reader.base, 100u);
    EXPECT_EQ(next_byte(), 100);
    EXPECT_EQ(reader_setbase(io(), &reader, 200), 1);
    EXPECT_EQ(reader_seek(io(), &reader, 1, 0), 0u);
}

TEST_F(ChunkReader, RefusesAReadThatWouldCrossTheEndWhole) {
    open_file(200);
    ASSERT_EQ(reader_setbase(io(), &reader, 128), 1);
    std::vector<uint8_t> buffer(80);
    EXPECT_EQ(reader_read(io(), &reader, buffer.data(), 73), 0u);
    EXPECT_EQ(reader.position, 128u);
    EXPECT_EQ(reader_readexact(io(), &reader, buffer.data(), 72), 1);
    EXPECT_EQ(buffer[71], 199);
    EXPECT_EQ(reader.position, 200u);
    EXPECT_EQ(reader_read(io(), &reader, buffer.data(), 1), 0u);
    EXPECT_EQ(reader_readexact(io(), &reader, buffer.data(), 1), 0);
    EXPECT_EQ(reader_readexact(io(), &reader, buffer.data(), 0), 1);
}

// Seeks have no upper clamp; a read out there goes to the service, which has
// nothing to give, and the position stays.
TEST_F(ChunkReader, ReadsNothingPastTheEnd) {
    open_file(200);
    EXPECT_EQ(reader_seek(io(), &reader, 0, 300), 300u);
    uint8_t byte = 0;
    EXPECT_EQ(reader_read(io(), &reader, &byte, 1), 0u);
    EXPECT_EQ(reader.position, 300u);
    EXPECT_EQ(reader.faltered, 0);
}

TEST_F(ChunkReader, OpensAnEmptyFile) {
    open_file(0);
    EXPECT_EQ(reader.size, 0u);
    EXPECT_EQ(reader_setbase(io(), &reader, 128), 0);
    EXPECT_EQ(reader_setbase(io(), &reader, 0), 1);
    EXPECT_EQ(next_byte(), -1);
}

}  // namespace
