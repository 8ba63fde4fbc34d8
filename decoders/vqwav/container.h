// The RIFF WAVE container: its header, found at offset 0 or behind a 128-byte
// prefix, and the chunks behind it.
#pragma once

#include <cstdint>

#include "chunk_reader.h"

// Finds "RIFF" ... "WAVE" at offset 0, else at 128, and leaves the reader's
// base there and the reader at offset 12. False when neither holds it.
bool probe_container(qv_fileio *io, chunk_reader *reader);

// Tests the 12 bytes where the reader stands.
bool check_riff_header(qv_fileio *io, chunk_reader *reader);

// Searches for a chunk from where the reader stands, passing over others
// (and their pad bytes). Found: the reader stands at the chunk's data, whose
// offset from the base and size are given. A chunk claiming more bytes than
// the file has left ends the search, found or not.
bool find_chunk(qv_fileio *io, chunk_reader *reader, const char id[4], uint32_t *offset,
                uint32_t *size);
