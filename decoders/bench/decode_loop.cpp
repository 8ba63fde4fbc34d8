// Decodes one file whole with a decoder plug-in, as a decode to a file does:
// qv_open, then qv_decode in 64 KiB requests to the end, through a file
// service over the real file. Prints the frames decoded. The work sits in
// decode_loop alone, so that an instruction counter can collect just that
// function (instructions_per_frame.sh does).
//   vyn_decode_loop PLUGIN.so FILE
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "qv_plugin_loader.h"

namespace {

void *VYN_STDCALL file_alloc(qv_fileio *, uint32_t size) { return std::calloc(1, size); }
void VYN_STDCALL file_free(qv_fileio *, void *block) { std::free(block); }
int32_t VYN_STDCALL file_open(qv_fileio *, const char *path, uint32_t) {
    return ::open(path, O_RDONLY | O_CLOEXEC);
}
int32_t VYN_STDCALL file_invalid(qv_fileio *) { return -1; }
int32_t VYN_STDCALL file_isinvalid(qv_fileio *, int32_t handle) { return handle < 0; }
void VYN_STDCALL file_close(qv_fileio *, int32_t handle) { ::close(handle); }
int64_t VYN_STDCALL file_seek(qv_fileio *, int32_t handle, int64_t offset, uint32_t origin) {
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return ::lseek(handle, offset, whence);
}
int64_t VYN_STDCALL file_read(qv_fileio *, int32_t handle, void *buffer, uint64_t size) {
    return ::read(handle, buffer, size);
}
int64_t VYN_STDCALL file_write(qv_fileio *, int32_t, const void *, uint64_t) { return -1; }

qv_fileio disk_files = {file_alloc, file_free, file_open,  file_invalid, file_isinvalid,
                        file_close, file_seek, file_read, file_write};

constexpr uint32_t request_bytes = 65536;

// Returns the bytes decoded, or -1 when the plug-in refuses the file.
__attribute__((noinline)) int64_t decode_loop(const QvPlugin &plugin, const char *path,
                                              uint8_t *buffer, uint32_t *frame_bytes) {
    qv_instance *inst = plugin.open(&disk_files, 0, path, 0, 0);
    if (inst == nullptr) return -1;
    const auto *info = reinterpret_cast<const qv_info *>(inst);
    *frame_bytes = info->channels * info->bytes_per_sample;
    int64_t bytes = 0;
    while (const uint32_t got = plugin.decode(&disk_files, inst, buffer, request_bytes)) {
        bytes += got;
    }
    plugin.close(&disk_files, inst);
    return bytes;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PLUGIN.so FILE\n", argv[0]);
        return 2;
    }
    const QvPlugin plugin = load_qv_plugin(argv[1], QvExports::absent_ones_null);
    std::vector<uint8_t> buffer(request_bytes);
    uint32_t frame_bytes = 0;
    const int64_t bytes = decode_loop(plugin, argv[2], buffer.data(), &frame_bytes);
    if (bytes < 0 || frame_bytes == 0) {
        std::fprintf(stderr, "%s: refused\n", argv[2]);
        return 1;
    }
    std::printf("%" PRId64 "\n", bytes / frame_bytes);
    return 0;
}
