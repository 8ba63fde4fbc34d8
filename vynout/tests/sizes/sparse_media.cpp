/*
 * Builds the media for the size tests: sparse files in private temporary folders, and WAVE and
 * AIFF headers written byte by byte. The SparseFile constructor makes the folder with mkdtemp,
 * creates "media" in it and sets its size with ftruncate, so unwritten bytes read as zero and take
 * no disk. write places bytes at any 64-bit offset, and the destructor removes the whole folder,
 * including files made beside. Each header is built as its chunks first, and the outer size is
 * then worked out from them.
 */
#include "sparse_media.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

void append(Bytes &out, const char *four) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(four[i]));
}

void append_le(Bytes &out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void append_be(Bytes &out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

SparseFile::SparseFile(uint64_t size) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vynsizes-XXXXXX").string();
    // If mkdtemp fails, folder_ stays empty and fd_ stays -1, so ok() is false and the destructor
    // removes nothing.
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    path_ = folder_ + "/media";
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // If ftruncate fails, the descriptor is closed and ok() turns false, but the folder is still
    // removed later.
    if (fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

SparseFile::~SparseFile() {
    if (fd_ >= 0) ::close(fd_);
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

// A short or failed pwrite, including one on fd_ of -1, returns false.
bool SparseFile::write(uint64_t offset, const Bytes &bytes) {
    return ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
           static_cast<ssize_t>(bytes.size());
}

Bytes wave_header(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t block_align,
                  uint16_t bits, uint32_t data_bytes, std::optional<uint32_t> fact_frames) {
    // Any tag other than 1 gets an 18-byte "fmt " chunk that ends in a cbSize of 0.
    const bool extra = tag != 1;
    Bytes chunks;
    append(chunks, "fmt ");
    append_le(chunks, extra ? 18 : 16, 4);
    append_le(chunks, tag, 2);
    append_le(chunks, channels, 2);
    append_le(chunks, rate, 4);
    append_le(chunks, uint64_t{rate} * block_align, 4);
    append_le(chunks, block_align, 2);
    append_le(chunks, bits, 2);
    if (extra) append_le(chunks, 0, 2);
    if (fact_frames) {
        append(chunks, "fact");
        append_le(chunks, 4, 4);
        append_le(chunks, *fact_frames, 4);
    }
    append(chunks, "data");
    append_le(chunks, data_bytes, 4);

    Bytes out;
    append(out, "RIFF");
    // For PCM without "fact", the chunks take 32 bytes, so the size is 36 + data + pad. For
    // example, 4294967257 bytes give 4294967294. Only the low 4 bytes of a larger sum are written.
    append_le(out, 4 + chunks.size() + data_bytes + (data_bytes & 1), 4);
    append(out, "WAVE");
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

Bytes aiff_header(uint16_t channels, uint32_t frames, uint16_t bits, uint32_t data_bytes) {
    Bytes chunks;
    append(chunks, "COMM");
    append_be(chunks, 18, 4);
    append_be(chunks, channels, 2);
    append_be(chunks, frames, 4);
    append_be(chunks, bits, 2);
    // 44100 Hz as an 80-bit extended number
    append_be(chunks, 0x400E, 2);
    append_be(chunks, 0xAC44000000000000, 8);
    append(chunks, "SSND");
    // The SSND size also counts its 8 bytes of offset and block size.
    append_be(chunks, 8 + uint64_t{data_bytes}, 4);
    append_be(chunks, 0, 4);  // offset
    append_be(chunks, 0, 4);  // block size

    Bytes out;
    append(out, "FORM");
    // COMM (26 bytes) and the SSND head (16 bytes) make this 46 + data + pad.
    append_be(out, 4 + chunks.size() + data_bytes + (data_bytes & 1), 4);
    append(out, "AIFF");
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}
