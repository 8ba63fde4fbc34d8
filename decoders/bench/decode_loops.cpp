/*
 * Implements the two decode loops over the real file on disk. decode_with_plugin gives the plug-in
 * a qv_fileio table whose callbacks map straight onto POSIX descriptors and counts the bytes it
 * returns. read_with_sndfile reads through libsndfile into 16-bit frames and counts frames. Each
 * turns a refused file into -1.
 */
#include "decode_loops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#ifdef VYN_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace bench {
namespace {

// calloc hands the plug-in zero-filled blocks.
void *VYN_STDCALL file_alloc(qv_fileio *, uint32_t size) { return std::calloc(1, size); }
void VYN_STDCALL file_free(qv_fileio *, void *block) { std::free(block); }
int32_t VYN_STDCALL file_open(qv_fileio *, const char *path, uint32_t) {
    return ::open(path, O_RDONLY | O_CLOEXEC);
}
int32_t VYN_STDCALL file_invalid(qv_fileio *) { return -1; }
int32_t VYN_STDCALL file_isinvalid(qv_fileio *, int32_t handle) { return handle < 0; }
void VYN_STDCALL file_close(qv_fileio *, int32_t handle) { ::close(handle); }
// Origin 1 seeks from the current position, 2 from the end, anything else from the start.
int64_t VYN_STDCALL file_seek(qv_fileio *, int32_t handle, int64_t offset, uint32_t origin) {
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return ::lseek(handle, offset, whence);
}
int64_t VYN_STDCALL file_read(qv_fileio *, int32_t handle, void *buffer, uint64_t size) {
    return ::read(handle, buffer, size);
}
// Writes are refused with -1, since the loops only read.
int64_t VYN_STDCALL file_write(qv_fileio *, int32_t, const void *, uint64_t) { return -1; }

// The library's default file callbacks work the same way: plain descriptors.
qv_fileio disk_files = {file_alloc, file_free, file_open,  file_invalid, file_isinvalid,
                        file_close, file_seek, file_read, file_write};

}  // namespace

// Not inlined, so that an instruction counter can collect these functions alone.
__attribute__((noinline)) int64_t decode_with_plugin(const QvPlugin &plugin, const char *path) {
    qv_instance *inst = plugin.open(&disk_files, 0, path, 0, 0);
    if (inst == nullptr) return -1;
    // The instance is read from its start as a qv_info, giving channels and bytes per sample.
    const auto *info = reinterpret_cast<const qv_info *>(inst);
    const uint32_t frame_bytes = uint32_t{info->channels} * info->bytes_per_sample;
    std::vector<uint8_t> buffer(request_bytes);
    int64_t bytes = 0;
    while (const uint32_t got = plugin.decode(&disk_files, inst, buffer.data(), request_bytes)) {
        bytes += got;
    }
    plugin.close(&disk_files, inst);
    // Bytes become frames: stereo 16-bit gives frame_bytes 4, so 65,536 bytes are 16,384 frames;
    // frame_bytes 0 is treated as refusal.
    return frame_bytes == 0 ? -1 : bytes / frame_bytes;
}

#ifdef VYN_HAVE_SNDFILE
__attribute__((noinline)) int64_t read_with_sndfile(const char *path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) return -1;
    std::vector<short> buffer(request_bytes / sizeof(short));
    // Sized so that one read fills at most the buffer's 32,768 shorts: stereo reads 16,384 frames
    // at a time.
    const sf_count_t frames_per_read = static_cast<sf_count_t>(buffer.size()) / info.channels;
    int64_t frames = 0;
    while (const sf_count_t got = sf_readf_short(file, buffer.data(), frames_per_read)) {
        frames += got;
    }
    sf_close(file);
    return frames;
}
#endif

}  // namespace bench
