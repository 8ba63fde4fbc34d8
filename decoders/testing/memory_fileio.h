// A qv_fileio over files held in memory, for plug-in tests, benchmarks and
// fuzzing. It counts live allocations so that a test can see every block come
// back, and can be told to fail allocations. It can also falter as a client's
// service may (a network share, an archive, a source that gives what it has):
// reads that give fewer bytes than asked, one read that fails, one seek that
// fails.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qv_plugin.h"

class MemoryFileIO {
public:
    MemoryFileIO();
    MemoryFileIO(const MemoryFileIO &) = delete;
    MemoryFileIO &operator=(const MemoryFileIO &) = delete;

    // The block to hand to a plug-in.
    qv_fileio *io() { return &block_; }

    void add_file(const std::string &path, std::vector<uint8_t> bytes);
    // Reads a real file into memory under the same path; false when it cannot.
    bool add_disk_file(const std::string &path);

    int live_blocks() const { return live_blocks_; }
    int open_handles() const { return static_cast<int>(handles_.size()); }
    // The allocation with this 0-based number (and every later one) fails; -1 never.
    void fail_allocations_from(int number) { fail_from_ = number; }

    // Every read gives at most this many bytes; 0 lifts the cap.
    void cap_reads(uint64_t bytes) { read_cap_ = bytes; }
    // Every read gives from 1 to the bytes asked (and the file has), at random.
    void randomize_read_counts(uint32_t seed) {
        random_counts_ = true;
        random_.seed(seed);
    }
    // How a failing read leaves the file.
    enum class FailedRead { file_stays, file_moves_half };
    // The read with this 0-based number fails (-1); -1 none. With
    // file_moves_half it first moves the file by half of what it was asked,
    // as a read that broke off midway.
    void fail_read(int number, FailedRead how = FailedRead::file_stays) {
        failing_read_ = number;
        failed_read_ = how;
    }
    // The seek with this 0-based number fails (-1), the file staying where it
    // was; -1 none.
    void fail_seek(int number) { failing_seek_ = number; }
    // Reads and seeks asked for so far, failed ones included.
    int reads() const { return reads_; }
    int seeks() const { return seeks_; }
    // The largest byte count one read asked for.
    uint64_t largest_read() const { return largest_read_; }

private:
    struct Handle {
        const std::vector<uint8_t> *bytes;
        uint64_t position;
    };
    static MemoryFileIO *self(qv_fileio *io);
    static void *VYN_STDCALL alloc(qv_fileio *io, uint32_t size);
    static void VYN_STDCALL release(qv_fileio *io, void *block);
    static int32_t VYN_STDCALL open(qv_fileio *io, const char *path, uint32_t mode);
    static int32_t VYN_STDCALL invalid(qv_fileio *io);
    static int32_t VYN_STDCALL isinvalid(qv_fileio *io, int32_t handle);
    static void VYN_STDCALL close(qv_fileio *io, int32_t handle);
    static int64_t VYN_STDCALL seek(qv_fileio *io, int32_t handle, int64_t offset,
                                    uint32_t origin);
    static int64_t VYN_STDCALL read(qv_fileio *io, int32_t handle, void *buffer, uint64_t size);
    static int64_t VYN_STDCALL write(qv_fileio *io, int32_t handle, const void *buffer,
                                     uint64_t size);

    qv_fileio block_;  // first member: the entries find the object from it
    std::map<std::string, std::vector<uint8_t>> files_;
    std::map<int32_t, Handle> handles_;
    int32_t next_handle_ = 3;
    int live_blocks_ = 0;
    int allocations_ = 0;
    int fail_from_ = -1;
    uint64_t read_cap_ = 0;
    bool random_counts_ = false;
    std::minstd_rand random_;
    int failing_read_ = -1;
    FailedRead failed_read_ = FailedRead::file_stays;
    int failing_seek_ = -1;
    int reads_ = 0;
    int seeks_ = 0;
    uint64_t largest_read_ = 0;
};
