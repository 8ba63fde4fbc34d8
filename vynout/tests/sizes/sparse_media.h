// Media files for the size tests: headers of WAVE and AIFF files, and files
// made sparse, so that a 4 GiB file costs only the bytes a test writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class SparseFile {
public:
    // A file of `size` bytes, zero except where written, in a folder of its own.
    explicit SparseFile(uint64_t size);
    ~SparseFile();
    SparseFile(const SparseFile &) = delete;
    SparseFile &operator=(const SparseFile &) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string &path() const { return path_; }
    // Another file's path in the same folder, which goes with it.
    std::string beside(const std::string &name) const { return folder_ + "/" + name; }
    bool write(uint64_t offset, const Bytes &bytes);

private:
    std::string folder_;
    std::string path_;
    int fd_ = -1;
};

// The header of a WAVE file whose "data" chunk of data_bytes follows it:
// "fmt " (with a cbSize of 0 for a tag other than PCM), then "fact" when
// fact_frames is given. The RIFF size counts the data and its pad byte.
Bytes wave_header(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t block_align,
                  uint16_t bits, uint32_t data_bytes,
                  std::optional<uint32_t> fact_frames = std::nullopt);

// The header of an AIFF file at 44100 Hz whose SSND sample data of data_bytes
// follows it; COMM states `frames`.
Bytes aiff_header(uint16_t channels, uint32_t frames, uint16_t bits, uint32_t data_bytes);
