#include "container.h"

namespace {

constexpr uint64_t prefix_bytes = 128;

// The 12 bytes where setting the base left the reader.
bool check_riff_header(qv_fileio *io, chunk_reader *reader) {
    return read_form_header(io, reader, "RIFF", "WAVE");
}

}  // namespace

bool probe_container(qv_fileio *io, chunk_reader *reader) {
    reader_setbase(io, reader, 0);
    if (check_riff_header(io, reader)) return true;
    return reader_setbase(io, reader, prefix_bytes) && check_riff_header(io, reader);
}
