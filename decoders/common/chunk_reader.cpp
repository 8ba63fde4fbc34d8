#include "chunk_reader.h"

#include <algorithm>

namespace {

// Seeks the file to an absolute offset; whether it landed there.
bool seek_file(qv_fileio *io, chunk_reader *reader, uint64_t offset) {
    const auto target = static_cast<int64_t>(offset);
    const bool landed = target >= 0 && io->seek(io, reader->handle, target, 0) == target;
    reader->astray = landed ? 0 : 1;
    return landed;
}

// The rest of a read whose first call to the service gave `first` of
// `count` bytes: a short count is not the end, and the rest is asked for
// until the service gives nothing or fails.
uint32_t read_rest(qv_fileio *io, chunk_reader *reader, void *buffer, uint32_t count,
                   int64_t first) {
    auto *bytes = static_cast<uint8_t *>(buffer);
    uint32_t got = 0;
    for (int64_t read = first;; read = io->read(io, reader->handle, bytes + got, count - got)) {
        if (read <= 0 || static_cast<uint64_t>(read) > count - got) {
            // Failed, ended early, or claimed more than it was asked: where
            // the file stands now is not known. Past the end of the file
            // (seeks have no upper clamp) nothing is what the file holds.
            reader->astray = 1;
            if (reader->position <= reader->size) reader->faltered = 1;
            break;
        }
        got += static_cast<uint32_t>(read);
        if (got == count) break;
    }
    reader->position += got;
    return got;
}

}  // namespace

int reader_open(qv_fileio *io, chunk_reader *reader, const char *path, uint32_t mode) {
    if (reader->is_open) return 0;
    reader->base = 0;
    reader->handle = io->open(io, path, mode);
    if (io->isinvalid(io, reader->handle)) return 0;
    const int64_t size = io->seek(io, reader->handle, 0, 2);
    if (size < 0) {
        // Without the size no read could be held within the file.
        const int32_t handle = reader->handle;
        reader->handle = io->invalid(io);
        io->close(io, handle);
        return 0;
    }
    reader->size = static_cast<uint64_t>(size);
    reader->is_open = 1;
    reader->faltered = 0;
    // Rewound; a record opened before keeps its position, where the next
    // read then seeks.
    if (!seek_file(io, reader, 0) || reader->position != 0) reader->astray = 1;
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
    seek_file(io, reader, offset);
    reader->position = offset;
    return 1;
}

uint64_t reader_seek(qv_fileio *io, chunk_reader *reader, uint32_t origin, int64_t offset) {
    // Where the seek sends the reader, from what it knows.
    int64_t sent;
    switch (origin) {
    case 0: sent = static_cast<int64_t>(reader->base + static_cast<uint64_t>(offset)); break;
    case 1: sent = static_cast<int64_t>(reader->position + static_cast<uint64_t>(offset)); break;
    case 2: sent = static_cast<int64_t>(reader->size + static_cast<uint64_t>(offset)); break;
    default: return 0;
    }
    // The service applies an offset from the current position to wherever
    // its file stands; a file astray is sent to the offset itself.
    int64_t moved;
    if (origin == 0) {
        moved = io->seek(io, reader->handle, sent, 0);
    } else if (origin == 1 && reader->astray) {
        moved = sent < 0 ? -1 : io->seek(io, reader->handle, sent, 0);
    } else {
        moved = io->seek(io, reader->handle, offset, origin);
    }
    uint64_t position;
    if (moved < 0) {
        reader->astray = 1;
        position = static_cast<uint64_t>(std::max<int64_t>(sent, 0));
    } else {
        reader->astray = 0;
        position = static_cast<uint64_t>(moved);
    }
    if (position < reader->base) {
        seek_file(io, reader, reader->base);
        position = reader->base;
    }
    reader->position = position;
    return position - reader->base;
}

bool reader_refuses(const chunk_reader *reader, uint64_t offset, uint32_t count) {
    return reader->size - (reader->base + offset) < count;  // unsigned, as in reader_read
}

uint32_t reader_read(qv_fileio *io, chunk_reader *reader, void *buffer, uint32_t count) {
    // Unsigned on purpose: past the end (seeks have no upper clamp) the
    // difference wraps, and the service says what is there.
    if (reader->size - reader->position < count) return 0;
    if (reader->astray && !seek_file(io, reader, reader->position)) {
        reader->faltered = 1;
        return 0;
    }
    const int64_t read = io->read(io, reader->handle, buffer, count);
    if (read != int64_t{count}) return read_rest(io, reader, buffer, count, read);
    reader->position += count;
    return count;
}

uint32_t reader_read_at(qv_fileio *io, chunk_reader *reader, uint64_t offset, void *buffer,
                        uint32_t count) {
    const uint64_t at = reader->base + offset;
    if (reader->position != at) {
        reader->position = at;
        reader->astray = 1;
    }
    return reader_read(io, reader, buffer, count);
}

int reader_readexact(qv_fileio *io, chunk_reader *reader, void *buffer, uint32_t count) {
    return reader_read(io, reader, buffer, count) == count ? 1 : 0;
}
