/*
 * Walks the chunks of a RIFF or FORM container through a chunk_reader, relying on the reader's
 * position, size and base. read_form_header checks the 12-byte header. find_chunk then loops from
 * where the reader stands: it reads an 8-byte header, checks that the stated size fits in what is
 * left of the file, and either reports the chunk or moves past its data and pad byte with a
 * relative seek.
 */
#include "chunk_walk.h"

#include <cstring>

namespace {

constexpr uint32_t header_bytes = 8;

// Example: bytes 10 00 00 00 give 16 in little-endian order and 268435456 in big-endian order.
uint32_t load_size(const uint8_t *p, chunk_order order) {
    const uint32_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
    return order == chunk_order::little_endian ? b0 | b1 << 8 | b2 << 16 | b3 << 24
                                               : b0 << 24 | b1 << 16 | b2 << 8 | b3;
}

}  // namespace

bool read_form_header(qv_fileio *io, chunk_reader *reader, const char form_id[4],
                      const char form_type[4]) {
    uint8_t header[header_bytes];
    if (!reader_readexact(io, reader, header, header_bytes) ||
        std::memcmp(header, form_id, 4) != 0) {
        return false;
    }
    uint8_t type[4];
    return reader_readexact(io, reader, type, 4) && std::memcmp(type, form_type, 4) == 0;
}

bool find_chunk(qv_fileio *io, chunk_reader *reader, chunk_order order, const char id[4],
                chunk_found *found) {
    uint8_t header[header_bytes];
    for (;;) {
        // The first test keeps the subtraction from wrapping when a seek has left the position
        // past the end of the file.
        if (reader->position > reader->size || reader->size - reader->position < header_bytes) {
            return false;
        }
        if (!reader_readexact(io, reader, header, header_bytes)) return false;
        const uint32_t size = load_size(header + 4, order);
        // The remaining bytes are counted after the header has been read. The pad byte is not
        // counted, so a final odd chunk that lacks its pad still fits.
        if (size > reader->size - reader->position) return false;
        if (std::memcmp(header, id, 4) == 0) {
            *found = chunk_found{reader->position - reader->base, size};
            return true;
        }
        // odd-sized chunks are followed by one pad byte
        const uint64_t step = uint64_t{size} + (size & 1);
        const uint64_t next = reader->position + step;
        // A seek that falls short or goes astray would read chunk data as headers.
        if (reader_seek(io, reader, 1, static_cast<int64_t>(step)) != next - reader->base) {
            return false;
        }
    }
}
