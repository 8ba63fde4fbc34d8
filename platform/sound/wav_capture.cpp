/*
 * Writes a RIFF WAVE file of 16-bit stereo PCM: a 44-byte header, then the frames laid after it by
 * positioned writes, with the header's two size fields rewritten after each append. A failed open
 * leaves fd_ negative, and every method then does nothing.
 */
#include "wav_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform {
namespace {

constexpr uint32_t kHeaderBytes = 44;
// The largest data size whose RIFF size (data + 36) still fits 32 bits, in whole frames:
// (4294967295 - 36) / 4 * 4 = 4294967256.
constexpr uint32_t kFrameBytes = 4;  // 16-bit stereo
// The RIFF size field must hold the data and the 36 bytes after it.
constexpr uint32_t kMaxDataBytes = (0xFFFFFFFFu - 36) / kFrameBytes * kFrameBytes;

// Little-endian, low byte first, as RIFF requires.
void put_u16(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put_u32(uint8_t *at, uint32_t value) {
    put_u16(at, value & 0xFFFF);
    put_u16(at + 2, value >> 16);
}

// pwrite writes at an explicit offset and leaves the file position alone; a short write is
// continued, and an error or a write of nothing gives false.
bool write_all(int fd, const void *bytes, size_t size, off_t offset) {
    const auto *at = static_cast<const uint8_t *>(bytes);
    while (size > 0) {
        const ssize_t done = pwrite(fd, at, size, offset);
        if (done <= 0) return false;
        at += done;
        offset += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

}  // namespace

WavCapture::WavCapture(const std::string &path, uint32_t rate_hz) : rate_hz_(rate_hz) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ >= 0) write_header();
}

WavCapture::~WavCapture() {
    if (fd_ >= 0) ::close(fd_);
}

// Sizes come from data_bytes_, so a fresh file says 36 and 0. The byte rate is rate × 4, e.g.
// 44100 Hz gives 176400; the block size is one frame.
void WavCapture::write_header() {
    uint8_t header[kHeaderBytes];
    std::memcpy(header, "RIFF", 4);
    put_u32(header + 4, 36 + data_bytes_);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, 16);
    put_u16(header + 20, 1);  // PCM
    put_u16(header + 22, 2);
    put_u32(header + 24, rate_hz_);
    put_u32(header + 28, rate_hz_ * kFrameBytes);
    put_u16(header + 32, kFrameBytes);
    put_u16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    put_u32(header + 40, data_bytes_);
    write_all(fd_, header, sizeof header, 0);
}

// data_bytes_ is reset before the truncation, so even when it fails the next append writes just
// after the header.
void WavCapture::set_rate(uint32_t rate_hz) {
    if (fd_ < 0 || rate_hz == rate_hz_) return;
    rate_hz_ = rate_hz;
    data_bytes_ = 0;
    if (ftruncate(fd_, 0) != 0) return;
    write_header();
}

void WavCapture::append(const int16_t *frames, uint32_t count) {
    if (fd_ < 0) return;
    // Clamped to the room left, so once the file is full every append returns here.
    const uint32_t bytes = std::min(count * kFrameBytes, kMaxDataBytes - data_bytes_);
    if (bytes == 0) return;
    static_assert(std::endian::native == std::endian::little, "samples go out as they lie");
    // data_bytes_ grows only after a complete write; after a failure the sizes stay as they were
    // and the next append writes over the same place.
    if (!write_all(fd_, frames, bytes, kHeaderBytes + off_t{data_bytes_})) return;
    data_bytes_ += bytes;
    // The RIFF size lies at offset 4 and the data size at offset 40.
    uint8_t sizes[4];
    put_u32(sizes, 36 + data_bytes_);
    write_all(fd_, sizes, 4, 4);
    put_u32(sizes, data_bytes_);
    write_all(fd_, sizes, 4, 40);
}

}  // namespace platform
