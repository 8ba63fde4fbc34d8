/*
 * Supplies the library's default callbacks over the C heap and POSIX file calls, the rule that
 * fills gaps in a client's callback record from them, and the qv_fileio service block that decoder
 * plug-ins call. Each io_ forwarder recovers its owning instance from the block's own address
 * through instance_of, then calls that instance's resolved callback with the instance's user
 * value. Plug-ins thus reach the client's memory and files without ever seeing the instance.
 * fill_fileio must be applied to the fileio member inside a vyn_instance, because instance_of
 * derives the instance from that position.
 */
#include "callbacks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

#include "instance.h"

namespace {

// size is at most 4 GiB - 1, so it always fits the size_t that malloc takes.
void *VYN_STDCALL default_alloc(void *, uint32_t size) { return std::malloc(size); }

void VYN_STDCALL default_free(void *, void *block) { std::free(block); }

int32_t VYN_STDCALL default_open(void *, const char *path, uint32_t mode) {
    int flags;
    // Only the two low bits pick the access mode. A value that names none of the three modes fails
    // with -1 before the path is even tested.
    switch (mode & 3u) {
    case qv_open_read: flags = O_RDONLY; break;
    case qv_open_write: flags = O_WRONLY; break;
    case qv_open_readwrite: flags = O_RDWR; break;
    default: return -1;
    }
    if (path == nullptr) return -1;
    // With create, exclusive makes an existing file an error, and otherwise the file is emptied. A
    // write with create, as the WAVE decoder uses, therefore truncates an existing output. Append
    // is honoured only when create is absent.
    if (mode & qv_open_create) {
        flags |= O_CREAT | ((mode & qv_open_exclusive) ? O_EXCL : O_TRUNC);
    } else if (mode & qv_open_append) {
        flags |= O_APPEND;
    }
    // Readable and writable for everyone the umask allows, as files that
    // ordinary programs create.
    return open(path, flags | O_CLOEXEC, 0666);
}

int32_t VYN_STDCALL default_invalid(void *) { return -1; }

// Negative means invalid, which agrees with default_invalid and with the -1 that open returns on
// failure, so any non-negative descriptor counts as usable.
int32_t VYN_STDCALL default_isinvalid(void *, int32_t handle) { return handle < 0 ? 1 : 0; }

void VYN_STDCALL default_close(void *, int32_t handle) {
    if (handle >= 0) close(handle);
}

// Offsets and positions are 64-bit all the way to the system: a place that a
// 64-bit seek cannot reach (before the start, beyond the largest offset) fails
// the call and leaves the file where it was. Only the three origins exist (the
// system's further ones search for data or holes).
static_assert(sizeof(off_t) == sizeof(int64_t), "the file functions need 64-bit offsets");

int64_t VYN_STDCALL default_seek(void *, int32_t handle, int64_t offset, uint32_t origin) {
    if (origin > SEEK_END) return -1;
    const off_t moved = lseek(handle, static_cast<off_t>(offset), static_cast<int>(origin));
    return moved < 0 ? -1 : static_cast<int64_t>(moved);
}

// Transfers of 2 GiB or more are refused with 0 and never reach the system. A size of 0x80000000
// returns 0, which a reader takes for the end of the data. Below the limit, the result of read or
// write, including -1 on error, fits the int64_t result.
constexpr uint64_t kTransferLimit = uint64_t{1} << 31;

int64_t VYN_STDCALL default_read(void *, int32_t handle, void *buffer, uint64_t size) {
    if (size >= kTransferLimit) return 0;
    return read(handle, buffer, static_cast<size_t>(size));
}

int64_t VYN_STDCALL default_write(void *, int32_t handle, const void *buffer, uint64_t size) {
    if (size >= kTransferLimit) return 0;
    return write(handle, buffer, static_cast<size_t>(size));
}

// The service block forwards to the owner's callbacks with the owner's user value.
void *VYN_STDCALL io_alloc(qv_fileio *io, uint32_t size) {
    // Every forwarder relies on io being the fileio member of a live instance whose callbacks have
    // already been resolved, so none of the pointers it calls can be null.
    vyn_instance *inst = instance_of(io);
    return inst->utl.alloc(inst->user, size);
}
void VYN_STDCALL io_free(qv_fileio *io, void *block) {
    vyn_instance *inst = instance_of(io);
    inst->utl.free(inst->user, block);
}
int32_t VYN_STDCALL io_open(qv_fileio *io, const char *path, uint32_t mode) {
    vyn_instance *inst = instance_of(io);
    return inst->utl.open(inst->user, path, mode);
}
int32_t VYN_STDCALL io_invalid(qv_fileio *io) {
    vyn_instance *inst = instance_of(io);
    return inst->utl.invalid(inst->user);
}
int32_t VYN_STDCALL io_isinvalid(qv_fileio *io, int32_t handle) {
    vyn_instance *inst = instance_of(io);
    return inst->utl.isinvalid(inst->user, handle);
}
void VYN_STDCALL io_close(qv_fileio *io, int32_t handle) {
    vyn_instance *inst = instance_of(io);
    inst->utl.close(inst->user, handle);
}
int64_t VYN_STDCALL io_seek(qv_fileio *io, int32_t handle, int64_t offset, uint32_t origin) {
    vyn_instance *inst = instance_of(io);
    return inst->utl.seek(inst->user, handle, offset, origin);
}
int64_t VYN_STDCALL io_read(qv_fileio *io, int32_t handle, void *buffer, uint64_t size) {
    vyn_instance *inst = instance_of(io);
    return inst->utl.read(inst->user, handle, buffer, size);
}
int64_t VYN_STDCALL io_write(qv_fileio *io, int32_t handle, const void *buffer, uint64_t size) {
    vyn_instance *inst = instance_of(io);
    return inst->utl.write(inst->user, handle, buffer, size);
}

}  // namespace

// Listed in the field order of vyn_utl, since aggregate initialisation assigns them by position.
const vyn_utl kDefaultCallbacks = {default_alloc,     default_free,  default_open,
                                   default_invalid,   default_isinvalid, default_close,
                                   default_seek,      default_read,  default_write};

// The record is copied, then repaired group by group. A client that supplies alloc but not free
// gets both heap defaults. One that supplies every file callback except read gets all seven POSIX
// defaults while keeping its own memory pair.
vyn_utl resolve_callbacks(const vyn_utl &given) {
    vyn_utl resolved = given;
    if (given.alloc == nullptr || given.free == nullptr) {
        resolved.alloc = kDefaultCallbacks.alloc;
        resolved.free = kDefaultCallbacks.free;
    }
    if (!given.open || !given.invalid || !given.isinvalid || !given.close || !given.seek ||
        !given.read || !given.write) {
        resolved.open = kDefaultCallbacks.open;
        resolved.invalid = kDefaultCallbacks.invalid;
        resolved.isinvalid = kDefaultCallbacks.isinvalid;
        resolved.close = kDefaultCallbacks.close;
        resolved.seek = kDefaultCallbacks.seek;
        resolved.read = kDefaultCallbacks.read;
        resolved.write = kDefaultCallbacks.write;
    }
    return resolved;
}

// The forwarders are assigned by position, so their order must match the member order of
// qv_fileio.
void fill_fileio(qv_fileio *io) {
    *io = qv_fileio{io_alloc, io_free, io_open,  io_invalid, io_isinvalid,
                    io_close, io_seek, io_read, io_write};
}

// Walks back from the member to its enclosing vyn_instance by subtracting the member's offset. The
// result is meaningful only for the fileio block embedded in an instance that fill_fileio filled.
vyn_instance *instance_of(qv_fileio *io) {
    return reinterpret_cast<vyn_instance *>(reinterpret_cast<char *>(io) -
                                            offsetof(vyn_instance, fileio));
}
