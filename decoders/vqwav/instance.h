// The RIFF WAVE decoder instance and the steps its exports share. Every
// function takes the library's file service first; calls on one instance
// never overlap.
#pragma once

#include <cstdint>

#include "chunk_reader.h"
#include "codec.h"
#include "qv_plugin.h"

constexpr uint32_t wave_buffer_bytes = 32768;

// Allocated through the service and zeroed whole; the library reads info in place.
struct qv_instance {
    qv_info info;                     // a copy of format, made when the open succeeds
    chunk_reader reader;              // the media file
    platform::AcmStream *acm_stream;  // compressed sources only
    uint8_t *fact_chunk;              // copy of the "fact" data, or null
    uint8_t *src_format;              // copy of the "fmt " data: the source format record
    uint32_t src_format_bytes;
    platform::WaveFormatEx src;       // the leading fields of src_format
    // Offsets from the reader's base.
    uint32_t data_start;
    uint32_t data_bytes;
    uint32_t cursor;      // next byte to read
    uint32_t end;         // end point
    uint32_t loop_begin;  // a loop is in force while loop_begin < loop_end
    uint32_t loop_end;
    uint32_t avail;     // output bytes waiting in out_buf
    uint32_t consumed;  // of them, bytes handed out
    platform::WaveFormatEx out_format;  // always PCM
    qv_info format;  // the decoder's own description; info may be changed by the library
    uint8_t in_buf[wave_buffer_bytes];
    uint8_t out_buf[wave_buffer_bytes];
};

// PCM and float, converted here; every other tag goes through the codec layer,
// and its frames map to data bytes only approximately.
inline bool is_linear(const qv_instance *inst) {
    return inst->src.format_tag == platform::wave_tag::pcm ||
           inst->src.format_tag == platform::wave_tag::ieee_float;
}

// Refills out_buf when it is empty (decode.cpp's passes call it first).
void fill_output(qv_fileio *io, qv_instance *inst);
