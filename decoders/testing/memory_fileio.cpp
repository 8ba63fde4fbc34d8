/*
 * Serves a qv_fileio from byte vectors kept by path, through static entries that find the
 * MemoryFileIO from the block pointer. open hands out handles, each with its own position, and
 * read and seek move that position. Allocation, read and seek counters advance on every call,
 * failed ones included. The fail_* settings compare against these 0-based counts, so a test sets
 * them before the plug-in makes its first call.
 */
#include "memory_fileio.h"

#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

// Brace initialisation fills qv_fileio's fields in declaration order, so this list must follow
// that order.
MemoryFileIO::MemoryFileIO()
    : block_{alloc, release, open, invalid, isinvalid, close, seek, read, write} {}

void MemoryFileIO::add_file(const std::string &path, std::vector<uint8_t> bytes) {
    // A path added again replaces its earlier bytes.
    files_[path] = std::move(bytes);
}

bool MemoryFileIO::add_disk_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Stored under the path as given, so open must be asked with the same string.
    add_file(path, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    return true;
}

// Works only on the pointer io() hands out, because block_ is the first member.
MemoryFileIO *MemoryFileIO::self(qv_fileio *io) { return reinterpret_cast<MemoryFileIO *>(io); }

void *VYN_STDCALL MemoryFileIO::alloc(qv_fileio *io, uint32_t size) {
    MemoryFileIO *me = self(io);
    // The number is taken before the check, so failed calls count too; with fail_from_ 2 the third
    // and every later call return null.
    const int number = me->allocations_++;
    if (me->fail_from_ >= 0 && number >= me->fail_from_) return nullptr;
    // A zero-byte request gets one byte, so a success is never null.
    void *block = std::malloc(size == 0 ? 1 : size);
    // Only blocks actually handed out are counted, so a test that returns every block sees 0.
    if (block != nullptr) ++me->live_blocks_;
    return block;
}

void VYN_STDCALL MemoryFileIO::release(qv_fileio *io, void *block) {
    // Null was never counted by alloc, so it is ignored here.
    if (block == nullptr) return;
    --self(io)->live_blocks_;
    std::free(block);
}

int32_t VYN_STDCALL MemoryFileIO::open(qv_fileio *io, const char *path, uint32_t mode) {
    MemoryFileIO *me = self(io);
    // Only read mode passes: the low two bits of mode must equal qv_open_read.
    if (path == nullptr || (mode & 3u) != qv_open_read) return -1;
    auto file = me->files_.find(path);
    if (file == me->files_.end()) return -1;
    // Handles start at 3 and are never reused.
    const int32_t handle = me->next_handle_++;
    me->handles_[handle] = Handle{&file->second, 0};
    return handle;
}

// The same -1 that open returns when it fails.
int32_t VYN_STDCALL MemoryFileIO::invalid(qv_fileio *) { return -1; }

int32_t VYN_STDCALL MemoryFileIO::isinvalid(qv_fileio *io, int32_t handle) {
    // 1 for a handle never opened or already closed.
    return self(io)->handles_.count(handle) == 0 ? 1 : 0;
}

void VYN_STDCALL MemoryFileIO::close(qv_fileio *io, int32_t handle) {
    // Closing an unknown handle does nothing.
    self(io)->handles_.erase(handle);
}

int64_t VYN_STDCALL MemoryFileIO::seek(qv_fileio *io, int32_t handle, int64_t offset,
                                       uint32_t origin) {
    MemoryFileIO *me = self(io);
    // Counted before the handle check, so seeks on bad handles also advance toward failing_seek_.
    const int number = me->seeks_++;
    auto found = me->handles_.find(handle);
    // A failing seek returns before the position changes, so the file stays where it was.
    if (found == me->handles_.end() || number == me->failing_seek_) return -1;
    Handle &h = found->second;
    int64_t from;
    switch (origin) {
    case 0: from = 0; break;
    case 1: from = static_cast<int64_t>(h.position); break;
    case 2: from = static_cast<int64_t>(h.bytes->size()); break;
    default: return -1;
    }
    // Overflow-safe: a target outside 0..INT64_MAX fails as lseek would.
    if ((offset > 0 && from > INT64_MAX - offset) || from + offset < 0) return -1;
    // A target past the end is accepted; a later read there returns 0.
    h.position = static_cast<uint64_t>(from + offset);
    return static_cast<int64_t>(h.position);
}

int64_t VYN_STDCALL MemoryFileIO::read(qv_fileio *io, int32_t handle, void *buffer,
                                       uint64_t size) {
    MemoryFileIO *me = self(io);
    const int number = me->reads_++;
    me->largest_read_ = std::max(me->largest_read_, size);
    auto found = me->handles_.find(handle);
    if (found == me->handles_.end()) return -1;
    Handle &h = found->second;
    if (number == me->failing_read_) {
        // Moves the position without copying: a failing 1000-byte request leaves the file 500
        // bytes further on.
        if (me->failed_read_ == FailedRead::file_moves_half) h.position += size / 2;
        return -1;
    }
    const uint64_t length = h.bytes->size();
    // At or past the end, the read returns 0.
    if (h.position >= length) return 0;
    uint64_t count = std::min<uint64_t>(size, length - h.position);
    // The cap applies after the count is clamped to what the file still holds.
    if (me->read_cap_ != 0) count = std::min(count, me->read_cap_);
    if (me->random_counts_ && count > 1) {
        // Draws from 1 to count inclusive, so a read before the end never returns 0.
        count = 1 + std::uniform_int_distribution<uint64_t>(0, count - 1)(me->random_);
    }
    std::memcpy(buffer, h.bytes->data() + h.position, count);
    h.position += count;
    return static_cast<int64_t>(count);
}

int64_t VYN_STDCALL MemoryFileIO::write(qv_fileio *, int32_t, const void *, uint64_t) {
    // Writes always fail; open never grants a write mode.
    return -1;
}
