// The RIFF WAVE container, found at offset 0 or behind a 128-byte prefix.
#pragma once

#include "chunk_reader.h"
#include "chunk_walk.h"

// Finds "RIFF" ... "WAVE" at offset 0, else at 128, and leaves the reader's
// base there and the reader at offset 12, its first chunk. False when neither
// holds it.
bool probe_container(qv_fileio *io, chunk_reader *reader);
