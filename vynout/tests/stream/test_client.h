// A library client for the stream, query and decode tests: real files through
// POSIX calls, memory from the heap, and counters and hooks that let a test
// see every block come back and make writes fail. Safe to call from the
// stream workers as well as from the test's thread.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "test_media.h"
#include "vynout.h"

class TestClient {
public:
    TestClient() {
        inst_ = vyn_const_utl(this, &kRecord, sizeof kRecord);
    }
    ~TestClient() {
        if (inst_ != nullptr) api().destroy(inst_);
    }
    TestClient(const TestClient &) = delete;
    TestClient &operator=(const TestClient &) = delete;

    vyn_instance *inst() const { return inst_; }
    const vyn_api &api() const { return *vyn_api_of(inst_); }
    // Ends the instance early, so that a test can look at what it left.
    void destroy() {
        api().destroy(inst_);
        inst_ = nullptr;
    }

    size_t live_blocks() {
        std::lock_guard lock(mutex_);
        return live_.size();
    }
    int opens_of(const std::string &path) {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto &p : opened_) n += p == path;
        return n;
    }

    // Called with the bytes of every write; answers how many bytes to write
    // (the rest is dropped and the short count returned). Unset: all.
    std::function<uint64_t(uint64_t size)> write_limit;
    // Called on every read, before it happens (e.g. to hold a lock for a while).
    std::function<void()> on_read;
    // While set, every read fails.
    std::atomic<bool> reads_fail{false};
    // Every read gives at most this many bytes; 0: as many as asked.
    std::atomic<uint64_t> read_cap{0};

private:
    static TestClient &self(void *user) { return *static_cast<TestClient *>(user); }

    static void *VYN_STDCALL alloc(void *user, uint32_t size) {
        void *block = std::malloc(size == 0 ? 1 : size);
        std::lock_guard lock(self(user).mutex_);
        self(user).live_.insert(block);
        return block;
    }
    static void VYN_STDCALL release(void *user, void *block) {
        {
            std::lock_guard lock(self(user).mutex_);
            self(user).live_.erase(block);
        }
        std::free(block);
    }
    static int32_t VYN_STDCALL open(void *user, const char *path, uint32_t mode) {
        {
            std::lock_guard lock(self(user).mutex_);
            self(user).opened_.push_back(path != nullptr ? path : "");
        }
        if (path == nullptr) return -1;
        int flags = (mode & 3) == 1 ? O_RDONLY : ((mode & 3) == 2 ? O_WRONLY : O_RDWR);
        if (mode & qv_open_create) flags |= O_CREAT | O_TRUNC;
        return ::open(path, flags | O_CLOEXEC, 0600);
    }
    static int32_t VYN_STDCALL invalid(void *) { return -1; }
    static int32_t VYN_STDCALL isinvalid(void *, int32_t handle) { return handle < 0; }
    static void VYN_STDCALL close(void *, int32_t handle) {
        if (handle >= 0) ::close(handle);
    }
    static int64_t VYN_STDCALL seek(void *, int32_t handle, int64_t offset, uint32_t origin) {
        return ::lseek(handle, offset, static_cast<int>(origin));
    }
    static int64_t VYN_STDCALL read(void *user, int32_t handle, void *buffer, uint64_t size) {
        if (self(user).on_read) self(user).on_read();
        if (self(user).reads_fail) return -1;
        const uint64_t cap = self(user).read_cap;
        return ::read(handle, buffer, cap != 0 && cap < size ? cap : size);
    }
    static int64_t VYN_STDCALL write(void *user, int32_t handle, const void *buffer,
                                     uint64_t size) {
        const uint64_t allowed = self(user).write_limit ? self(user).write_limit(size) : size;
        if (allowed == 0) return -1;
        return ::write(handle, buffer, allowed < size ? allowed : size);
    }

    static constexpr vyn_utl kRecord{alloc, release, open, invalid, isinvalid,
                                     close, seek, read,  write};

    vyn_instance *inst_ = nullptr;
    std::mutex mutex_;
    std::set<void *> live_;
    std::vector<std::string> opened_;
};

// A folder of its own for each test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vynstream-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

    // Writes the media description and returns its path.
    std::string media(const TestMedia &media, const std::string &name = "item.test") const {
        const std::string path = file(name);
        if (!write_test_media(path, media)) return {};
        return path;
    }

private:
    std::string path_;
};

inline std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool plugin_still_loaded(const std::string &name) {
    void *handle = dlopen(test_plugin_path(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}
