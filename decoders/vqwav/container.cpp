#include "container.h"

#include <cstring>

#include "byte_order.h"

namespace {
constexpr uint64_t prefix_bytes = 128;
}

bool check_riff_header(qv_fileio *io, chunk_reader *reader) {
    uint8_t header[8];
    if (!reader_readexact(io, reader, header, 8) || std::memcmp(header, "RIFF", 4) != 0) {
        return false;
    }
    uint8_t form[4];
    return reader_readexact(io, reader, form, 4) && std::memcmp(form, "WAVE", 4) == 0;
}

bool probe_container(qv_fileio *io, chunk_reader *reader) {
    reader_setbase(io, reader, 0);
    if (check_riff_header(io, reader)) return true;
    return reader_setbase(io, reader, prefix_bytes) && check_riff_header(io, reader);
}

bool find_chunk(qv_fileio *io, chunk_reader *reader, const char id[4], uint32_t *offset,
                uint32_t *size) {
    uint8_t header[8];
    while (reader_readexact(io, reader, header, 8)) {
        const uint32_t chunk_size = platform::load_u32le(header + 4);
        if (chunk_size > reader->size - reader->position) return false;
        if (std::memcmp(header, id, 4) == 0) {
            *offset = static_cast<uint32_t>(reader_seek(io, reader, 1, 0));
            *size = chunk_size;
            return true;
        }
        reader_seek(io, reader, 1, static_cast<int64_t>(chunk_size) + (chunk_size & 1));
    }
    return false;
}
