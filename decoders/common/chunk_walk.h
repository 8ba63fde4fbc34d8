// The chunks of a RIFF or FORM container, shared by the decoder plug-ins: a
// 4-byte id, a 32-bit size (little-endian in RIFF, big-endian in FORM), the
// data, and one pad byte after data of odd size. A walk reads chunk headers
// only and stays within the file. The size the form states does not bound
// it: a writer that never came back to that field leaves 0 or too little
// there, and the file's chunks still play.
#pragma once

#include <cstdint>

#include "chunk_reader.h"

enum class chunk_order : uint8_t { little_endian, big_endian };

// A chunk that a walk found.
struct chunk_found {
    uint64_t offset;  // of its first data byte, from the reader's base
    uint32_t size;    // of its data, without the pad byte
};

// Reads the 12-byte form header where the reader stands: the form id and its
// type must match (the size between them is not read). On success the reader
// stands at the first chunk.
bool read_form_header(qv_fileio *io, chunk_reader *reader, const char form_id[4],
                      const char form_type[4]);

// Searches from where the reader stands, stepping over other chunks and their
// pad bytes. Not found when no whole header fits before the file's end, when
// a chunk claims more bytes than the file has left (found or not: what lies
// behind it cannot be told from data), or when a seek does not land on the
// next header. Found: the reader stands at the chunk's data.
bool find_chunk(qv_fileio *io, chunk_reader *reader, chunk_order order, const char id[4],
                chunk_found *found);
