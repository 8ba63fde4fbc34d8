// Test support for the RIFF WAVE plug-in: the RIFF chunk writer
// (wave_files.h), the plug-in loaded from build/bin as the library loads it,
// and a session that opens one in-memory file and checks at the close that
// every block and handle came back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory_fileio.h"
#include "qv_plugin.h"
#include "qv_plugin_loader.h"
#include "wave_files.h"

namespace wavtest {

// Samples as 16-bit little-endian bytes, and back.
Bytes s16_bytes(const std::vector<int16_t> &samples);
std::vector<int16_t> s16_samples(const Bytes &bytes);

// Loaded once; a missing plug-in or export fails the test program.
const QvPlugin &vqwav();

class WaveSession {
public:
    explicit WaveSession(const Bytes &file, uint32_t pcm_index = 0);
    ~WaveSession();
    WaveSession(const WaveSession &) = delete;
    WaveSession &operator=(const WaveSession &) = delete;

    bool is_open() const { return inst_ != nullptr; }
    qv_instance *inst() const { return inst_; }
    qv_fileio *io() { return files_.io(); }
    MemoryFileIO &files() { return files_; }
    const qv_info &info() const { return *reinterpret_cast<const qv_info *>(inst_); }

    // One qv_decode call of size bytes; the bytes it wrote.
    Bytes decode(uint32_t size);
    // qv_decode in pieces until a call gives nothing (at most limit bytes).
    Bytes decode_all(uint32_t piece = 65536, size_t limit = 256u << 20);
    uint32_t isend() { return vqwav().isend(io(), inst_); }
    uint64_t getpos() { return vqwav().getpos(io(), inst_); }
    qv_status setpos(uint64_t frame) { return vqwav().setpos(io(), inst_, frame); }
    qv_status setend(uint64_t frame) { return vqwav().setend(io(), inst_, frame); }
    qv_status setloop(uint64_t begin, uint64_t end) {
        return vqwav().setloop(io(), inst_, begin, end);
    }

private:
    MemoryFileIO files_;
    qv_instance *inst_ = nullptr;
};

}  // namespace wavtest
