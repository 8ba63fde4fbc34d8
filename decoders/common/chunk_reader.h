// A positioned, unbuffered reader over the library's file service, shared by
// the decoder plug-ins. A movable base lets a container that sits behind a
// prefix be read as if it began at offset 0; a read that would cross the end
// of the file is refused whole.
//
// The service is the client's and may falter: a read may give fewer bytes
// than asked (it is asked again for the rest), and after a read that failed
// or came up short, or a seek that failed, the file may stand anywhere. The
// reader then keeps where the next read must begin, and that read seeks
// there first; when that seek fails, the read gives nothing. So no byte is
// ever taken from another place than the one asked for.
#pragma once

#include <cstdint>

#include "qv_plugin.h"

struct chunk_reader {
    int32_t handle;    // the service's handle; its invalid value after a close
    uint8_t is_open;   // 1 from a successful open until the close
    uint8_t astray;    // 1 when the file may not stand at position
    uint8_t faltered;  // 1 once the service failed a read (or its seek) since the open
    uint64_t base;     // file offset that origin 0 counts from; never gone below
    uint64_t position; // file offset of the next read
    uint64_t size;     // file size, taken once at the open
};

// The owner zeroes the record before its first open. A file whose size the
// service cannot tell does not open.
int reader_open(qv_fileio *io, chunk_reader *reader, const char *path, uint32_t mode);
void reader_close(qv_fileio *io, chunk_reader *reader);
// 0 (and no change) when the offset lies beyond the end of the file.
int reader_setbase(qv_fileio *io, chunk_reader *reader, uint64_t offset);
// Origin 0 from the base, 1 from the current position, 2 from the end.
// Returns the new position less the base; 0 for any other origin. When the
// service fails the seek, the position becomes where the seek was sent (not
// below the base) and the next read seeks there again.
uint64_t reader_seek(qv_fileio *io, chunk_reader *reader, uint32_t origin, int64_t offset);
// Whether a read of count bytes at an offset from the base would be refused
// (it would cross the end of the file), without reading.
bool reader_refuses(const chunk_reader *reader, uint64_t offset, uint32_t count);
// Bytes read: count, unless the service ends or fails first; 0 when the read
// would cross the end of the file or the seek it needed failed. A read that
// comes up short within the file marks the reader faltered.
uint32_t reader_read(qv_fileio *io, chunk_reader *reader, void *buffer, uint32_t count);
// The same at an offset from the base, seeking there first unless the file
// stands there.
uint32_t reader_read_at(qv_fileio *io, chunk_reader *reader, uint64_t offset, void *buffer,
                        uint32_t count);
// 1 when exactly count bytes were read.
int reader_readexact(qv_fileio *io, chunk_reader *reader, void *buffer, uint32_t count);
