// The decoder instance of the AIFF plug-in and the internal steps that the
// exported functions share. Every step takes the file service first and the
// instance second, and reports failure as 0; none shows or logs anything.
#pragma once

#include <cstdint>

#include "chunk_reader.h"
#include "qv_plugin.h"

constexpr uint32_t aiff_buffer_bytes = 32768;

// One allocation per open file, zeroed before use. Offsets count from the
// reader's base (0, or 128 behind a prefix).
struct qv_instance {
    qv_info info;          // what the library reads: a copy of format, made by the open
    chunk_reader reader;   // the open media file
    uint8_t in_bytes;      // bytes per sample in the file: 1 to 4
    uint8_t loop_mode;     // sustain loop play mode from INST; 0 = the file asks for no loop
    uint32_t data_start;   // first byte of sample data
    uint32_t data_bytes;   // bytes of the frames the item has (open_aiff)
    uint32_t cursor;       // next byte to read
    uint32_t end;          // end point
    uint32_t loop_begin;   // loop start (frame numbers while the open runs)
    uint32_t loop_end;     // loop end; a loop is in force while loop_begin < loop_end
    uint32_t avail;        // output bytes waiting, as input frames in in_buf
    uint32_t consumed;     // of those, bytes already handed out
    qv_info format;        // the decoder's own format record; the library may change info
    uint8_t in_buf[aiff_buffer_bytes];  // raw big-endian samples, converted as handed out
};

inline uint32_t input_frame_bytes(const qv_instance *inst) {
    return uint32_t{inst->in_bytes} * inst->format.channels;
}

inline uint32_t output_frame_bytes(const qv_instance *inst) {
    return uint32_t{inst->format.bytes_per_sample} * inst->format.channels;
}

inline bool loop_in_force(const qv_instance *inst) {
    return inst->loop_begin < inst->loop_end;
}

// Parses the open file in inst->reader: container, COMM, INST/MARK (only when
// loop is nonzero) and SSND. 1 when the file can be decoded.
int open_aiff(qv_fileio *io, qv_instance *inst, uint32_t loop);

// Refills in_buf from the file when nothing is waiting (nothing when avail is not 0).
void fill_output(qv_fileio *io, qv_instance *inst);

// Hands out bytes (at most those waiting) of the waiting output, converted
// straight into dst.
void take_output(qv_instance *inst, uint8_t *dst, uint32_t bytes);
