// A library client for the size tests: memory from the heap, counted so that
// a test sees every block come back; files read through the library's own
// default callbacks, every read and seek counted; and any file opened for
// writing is a sink that only counts, so that a decode of gigabytes costs no
// disk. Used from the test's thread only.
#pragma once

#include <cstdlib>
#include <set>
#include <vector>

#include "callbacks.h"
#include "vynout.h"

class SizeClient {
public:
    SizeClient() { inst_ = vyn_const_utl(this, &kRecord, sizeof kRecord); }
    ~SizeClient() { destroy(); }
    SizeClient(const SizeClient &) = delete;
    SizeClient &operator=(const SizeClient &) = delete;

    vyn_instance *inst() const { return inst_; }
    const vyn_api &api() const { return *vyn_api_of(inst_); }
    void destroy() {
        if (inst_ != nullptr) api().destroy(inst_);
        inst_ = nullptr;
    }
    size_t live_blocks() const { return live_.size(); }

    // Files read.
    int reads = 0;
    int seeks = 0;
    // Reads after this many fail, so that a runaway walk ends quickly.
    int read_limit = 1 << 30;
    // Files written.
    int write_opens = 0;
    uint64_t bytes_written = 0;
    // Every write at offset 0, in order: the headers.
    std::vector<std::vector<uint8_t>> headers;

private:
    static constexpr int32_t kSink = 0x7FFFFFFF;  // never a descriptor of the system
    static SizeClient &self(void *user) { return *static_cast<SizeClient *>(user); }

    static void *VYN_STDCALL alloc(void *user, uint32_t size) {
        void *block = std::malloc(size == 0 ? 1 : size);
        if (block != nullptr) self(user).live_.insert(block);
        return block;
    }
    static void VYN_STDCALL release(void *user, void *block) {
        self(user).live_.erase(block);
        std::free(block);
    }
    static int32_t VYN_STDCALL open(void *user, const char *path, uint32_t mode) {
        if ((mode & qv_open_write) == 0) return kDefaultCallbacks.open(user, path, mode);
        ++self(user).write_opens;
        self(user).sink_position_ = 0;
        return kSink;
    }
    static int32_t VYN_STDCALL invalid(void *user) { return kDefaultCallbacks.invalid(user); }
    static int32_t VYN_STDCALL isinvalid(void *user, int32_t handle) {
        return kDefaultCallbacks.isinvalid(user, handle);
    }
    static void VYN_STDCALL close(void *user, int32_t handle) {
        if (handle != kSink) kDefaultCallbacks.close(user, handle);
    }
    static int64_t VYN_STDCALL seek(void *user, int32_t handle, int64_t offset, uint32_t origin) {
        SizeClient &me = self(user);
        if (handle != kSink) {
            ++me.seeks;
            return kDefaultCallbacks.seek(user, handle, offset, origin);
        }
        if (origin != 0) return -1;
        me.sink_position_ = static_cast<uint64_t>(offset);
        return offset;
    }
    static int64_t VYN_STDCALL read(void *user, int32_t handle, void *buffer, uint64_t size) {
        SizeClient &me = self(user);
        if (handle == kSink || ++me.reads > me.read_limit) return -1;
        return kDefaultCallbacks.read(user, handle, buffer, size);
    }
    static int64_t VYN_STDCALL write(void *user, int32_t handle, const void *buffer,
                                     uint64_t size) {
        SizeClient &me = self(user);
        if (handle != kSink) return -1;
        if (me.sink_position_ == 0) {
            const auto *bytes = static_cast<const uint8_t *>(buffer);
            me.headers.emplace_back(bytes, bytes + size);
        }
        me.sink_position_ += size;
        me.bytes_written += size;
        return static_cast<int64_t>(size);
    }

    static constexpr vyn_utl kRecord{alloc, release, open, invalid, isinvalid,
                                     close, seek,   read,  write};

    vyn_instance *inst_ = nullptr;
    std::set<void *> live_;
    uint64_t sink_position_ = 0;
};
