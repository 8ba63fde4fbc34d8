#include "chunk_reader.h"

int reader_open(qv_fileio *io, chunk_reader *reader, const char *path, uint32_t mode) {
    if (reader->is_open) return 0;
    reader->base = 0;
    reader->handle = io->open(io, path, mode);
    if (io->isinvalid(io, reader->handle)) return 0;
    reader->size = static_cast<uint64_t>(io->seek(io, reader->handle, 0, 2));
    reader->is_open = 1;
    io->seek(io, reader->handle, 0, 0);
    return 1;
}

void reader_close(qv_fileio *io, chunk_reader *reader) {
    if (!reader->is_open) return;
    reader->is_open = 0;
    const int32_t old = reader->handle;
    reader->handle = io->invalid(io);
    io->close(io, old);
}

int reader_setbase(qv_fileio *io, chunk_reader *reader, uint64_t offset) {
    if (offset > reader->size) return 0;
    reader->base = offset;
    io->seek(io, reader->handle, static_cast<int64_t>(offset), 0);
    reader->position = offset;
    return 1;
}

uint64_t reader_seek(qv_fileio *io, chunk_reader *reader, uint32_t origin, int64_t offset) {
    int64_t target;
    switch (origin) {
    case 0:
        target = static_cast<int64_t>(reader->base + static_cast<uint64_t>(offset));
        break;
    case 1:
    case 2:
        target = offset;
        break;
    default:
        return 0;
    }
    int64_t moved = io->seek(io, reader->handle, target, origin);
    // A failed seek leaves the file where it was; keep the position meaning that.
    uint64_t position = moved < 0 ? reader->position : static_cast<uint64_t>(moved);
    if (position < reader->base) {
        io->seek(io, reader->handle, static_cast<int64_t>(reader->base), 0);
        position = reader->base;
    }
    reader->position = position;
    return position - reader->base;
}

void reader_seek_to(qv_fileio *io, chunk_reader *reader, uint64_t offset) {
    if (reader->position != reader->base + offset) {
        reader_seek(io, reader, 0, static_cast<int64_t>(offset));
    }
}

bool reader_refuses(const chunk_reader *reader, uint64_t offset, uint32_t count) {
    return reader->size - (reader->base + offset) < count;  // unsigned, as in reader_read
}

uint32_t reader_read(qv_fileio *io, chunk_reader *reader, void *buffer, uint32_t count) {
    // Unsigned on purpose: past the end (seeks have no upper clamp) the
    // difference wraps, and the service says what is there.
    if (reader->size - reader->position < count) return 0;
    const int64_t got = io->read(io, reader->handle, buffer, count);
    // A failure result moves nothing.
    const uint32_t read = got < 0 ? 0 : static_cast<uint32_t>(got);
    reader->position += read;
    return read;
}

int reader_readexact(qv_fileio *io, chunk_reader *reader, void *buffer, uint32_t count) {
    return reader_read(io, reader, buffer, count) == count ? 1 : 0;
}
