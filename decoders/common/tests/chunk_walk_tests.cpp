#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "chunk_walk.h"
#include "memory_fileio.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put_size(Bytes &out, uint32_t size, chunk_order order) {
    for (int i = 0; i < 4; ++i) {
        const int shift = order == chunk_order::little_endian ? 8 * i : 24 - 8 * i;
        out.push_back(static_cast<uint8_t>(size >> shift));
    }
}

// A chunk header stating `size`, then `data` bytes of data (which may be fewer
// than the size states) and the pad byte after odd data.
Bytes chunk(const char *id, uint32_t size, chunk_order order, size_t data) {
    Bytes out(id, id + 4);
    put_size(out, size, order);
    out.resize(out.size() + data + (data & 1), 0xEE);
    return out;
}
Bytes chunk(const char *id, uint32_t size, chunk_order order) {
    return chunk(id, size, order, size);
}

// A form header stating `size`, then the chunks.
Bytes form(chunk_order order, uint32_t size, std::initializer_list<Bytes> chunks) {
    const bool riff = order == chunk_order::little_endian;
    Bytes out;
    for (const char c : std::string(riff ? "RIFF" : "FORM")) out.push_back(static_cast<uint8_t>(c));
    put_size(out, size, order);
    for (const char c : std::string(riff ? "WAVE" : "AIFF")) out.push_back(static_cast<uint8_t>(c));
    for (const Bytes &c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

bool open_form(qv_fileio *io, chunk_reader *reader, chunk_order order) {
    const bool riff = order == chunk_order::little_endian;
    return read_form_header(io, reader, riff ? "RIFF" : "FORM", riff ? "WAVE" : "AIFF");
}

// A file of `size` bytes that holds `head` at its start and zeros behind it,
// without the memory, so that a 4 GiB container costs nothing. It counts the
// reads, refusing every one after the thousandth so that a runaway walk ends
// quickly; its seek can be made to stop at 2^31 - 1, as a service with 32-bit
// offsets does.
class VirtualFile {
public:
    VirtualFile(Bytes head, uint64_t size, bool saturating_seek)
        : block_{alloc, release, open, invalid, isinvalid, close, seek, read, write},
          head_(std::move(head)), size_(size), saturating_(saturating_seek) {}
    qv_fileio *io() { return &block_; }
    int reads() const { return reads_; }
    // Every byte offset that a read began at.
    const std::vector<uint64_t> &read_offsets() const { return read_offsets_; }

private:
    static VirtualFile &self(qv_fileio *io) { return *reinterpret_cast<VirtualFile *>(io); }
    static void *VYN_STDCALL alloc(qv_fileio *, uint32_t) { return nullptr; }
    static void VYN_STDCALL release(qv_fileio *, void *) {}
    static int32_t VYN_STDCALL open(qv_fileio *, const char *, uint32_t) { return 3; }
    static int32_t VYN_STDCALL invalid(qv_fileio *) { return -1; }
    static int32_t VYN_STDCALL isinvalid(qv_fileio *, int32_t handle) { return handle < 0; }
    static void VYN_STDCALL close(qv_fileio *, int32_t) {}
    static int64_t VYN_STDCALL seek(qv_fileio *io, int32_t, int64_t offset, uint32_t origin) {
        VirtualFile &f = self(io);
        if (f.saturating_) offset = std::min<int64_t>(offset, INT32_MAX);
        const int64_t from = origin == 0   ? 0
                             : origin == 1 ? static_cast<int64_t>(f.position_)
                                           : static_cast<int64_t>(f.size_);
        if (from + offset < 0) return -1;
        f.position_ = static_cast<uint64_t>(from + offset);
        return static_cast<int64_t>(f.position_);
    }
    static int64_t VYN_STDCALL read(qv_fileio *io, int32_t, void *buffer, uint64_t size) {
        VirtualFile &f = self(io);
        if (++f.reads_ > 1000) return -1;
        f.read_offsets_.push_back(f.position_);
        const uint64_t count = f.position_ >= f.size_ ? 0 : std::min(size, f.size_ - f.position_);
        auto *out = static_cast<uint8_t *>(buffer);
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t at = f.position_ + i;
            out[i] = at < f.head_.size() ? f.head_[at] : 0;
        }
        f.position_ += count;
        return static_cast<int64_t>(count);
    }
    static int64_t VYN_STDCALL write(qv_fileio *, int32_t, const void *, uint64_t) { return -1; }

    qv_fileio block_;  // first member: the entries find the object from it
    Bytes head_;
    uint64_t size_;
    bool saturating_;
    uint64_t position_ = 0;
    int reads_ = 0;
    std::vector<uint64_t> read_offsets_;
};

constexpr chunk_order kOrders[] = {chunk_order::little_endian, chunk_order::big_endian};

// The walk ends with the file, whatever size the form states: more than the
// file holds, or less (a writer that never came back to the field).
TEST(ChunkWalk, StaysWithinTheFileWhateverTheFormStates) {
    for (const chunk_order order : kOrders) {
        SCOPED_TRACE(order == chunk_order::little_endian ? "RIFF" : "FORM");
        struct Case {
            const char *name;
            uint32_t form_size;
            const char *id;
            bool found;
        };
        // The chunks: "fmt " of 16 bytes at 12, "LIST" of 3 bytes (and a pad
        // byte) at 36, "data" of 8 bytes at 48; the file ends at 64.
        const Case cases[] = {
            {"every chunk inside", 56, "data", true},
            {"form larger than the file", 0xFFFFFFF0, "data", true},
            {"form ends before the last chunk", 40, "data", true},
            {"form ends inside a header", 44, "data", true},
            {"form ends at its type", 4, "LIST", true},
            {"form of size 0", 0, "data", true},
            {"no such chunk", 56, "fact", false},
        };
        for (const Case &c : cases) {
            MemoryFileIO files;
            files.add_file("f", form(order, c.form_size,
                                     {chunk("fmt ", 16, order), chunk("LIST", 3, order),
                                      chunk("data", 8, order)}));
            chunk_reader reader{};
            ASSERT_EQ(reader_open(files.io(), &reader, "f", qv_open_read), 1);
            ASSERT_TRUE(open_form(files.io(), &reader, order)) << c.name;
            chunk_found found{};
            EXPECT_EQ(find_chunk(files.io(), &reader, order, c.id, &found), c.found) << c.name;
            if (c.found) {
                EXPECT_EQ(reader.position, found.offset) << c.name;
                EXPECT_EQ(found.size, std::string(c.id) == "LIST" ? 3u : 8u) << c.name;
            }
            reader_close(files.io(), &reader);
        }
    }
}

TEST(ChunkWalk, FormHeaderMustMatch) {
    const Bytes riff = form(chunk_order::little_endian, 4, {});
    struct Case {
        const char *id;
        const char *type;
        bool matches;
    };
    const Case cases[] = {{"RIFF", "WAVE", true}, {"RIFF", "AIFF", false}, {"FORM", "WAVE", false}};
    for (const Case &c : cases) {
        MemoryFileIO files;
        files.add_file("f", riff);
        chunk_reader reader{};
        ASSERT_EQ(reader_open(files.io(), &reader, "f", qv_open_read), 1);
        EXPECT_EQ(read_form_header(files.io(), &reader, c.id, c.type), c.matches)
            << c.id << c.type;
        reader_close(files.io(), &reader);
    }
}

// 4 GiB of sample data lies between the format and the end of the file: a
// search for a chunk that is not there reads the two headers and steps over
// the data in one seek. A service whose seek stops short of the next header
// ends the search there: no chunk data is ever read as a header.
TEST(ChunkWalk, StepsOverLargeDataAndNeverReadsInsideIt) {
    constexpr uint32_t kData = 0xFFFFFF00;
    for (const chunk_order order : kOrders) {
        SCOPED_TRACE(order == chunk_order::little_endian ? "RIFF" : "FORM");
        const Bytes head =
            form(order, 4 + 24 + 8 + kData, {chunk("fmt ", 16, order), chunk("data", kData, order, 0)});
        const uint64_t file_size = 12 + 24 + 8 + uint64_t{kData};
        for (const bool saturating : {false, true}) {
            SCOPED_TRACE(saturating ? "32-bit seek" : "64-bit seek");
            VirtualFile file(head, file_size, saturating);
            chunk_reader reader{};
            ASSERT_EQ(reader_open(file.io(), &reader, "f", qv_open_read), 1);
            ASSERT_TRUE(open_form(file.io(), &reader, order));
            chunk_found found{};
            ASSERT_TRUE(find_chunk(file.io(), &reader, order, "fmt ", &found));
            EXPECT_EQ(reader_seek(file.io(), &reader, 1, 16), 36u);
            const int reads_before = file.reads();

            EXPECT_FALSE(find_chunk(file.io(), &reader, order, "fact", &found));
            EXPECT_EQ(file.reads() - reads_before, 1);  // the header of "data"
            for (const uint64_t at : file.read_offsets()) EXPECT_LT(at, 44u);

            reader_seek(file.io(), &reader, 0, 36);
            ASSERT_TRUE(find_chunk(file.io(), &reader, order, "data", &found));
            EXPECT_EQ(found.offset, 44u);
            EXPECT_EQ(found.size, kData);
        }
    }
}

}  // namespace
