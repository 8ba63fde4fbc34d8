// The RIFF WAVE decoder instance and the steps its exports share. Every
// function takes the library's file service first; calls on one instance
// never overlap.
#pragma once

#include <cstdint>

#include "chunk_reader.h"
#include "codec.h"
#include "qv_plugin.h"

constexpr uint32_t wave_buffer_bytes = 32768;

// Where the output waiting to be handed out lives. The source becomes output
// only as it is handed out, straight into the caller's buffer: a straight
// copy is read from the file then; PCM and float are converted from in_buf
// then; compressed bytes in in_buf are decoded at the first hand-out, into
// out_buf where the request takes only part of their PCM.
enum class WaitingOutput : uint8_t { file, in_buf, encoded, out_buf };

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
    uint32_t avail;     // output bytes waiting (in out_buf, in_buf or the file)
    uint32_t consumed;  // of them, bytes handed out
    WaitingOutput waiting;
    uint32_t waiting_at;     // a straight copy's waiting bytes: their offset in the file
    uint32_t encoded_bytes;  // compressed bytes waiting in in_buf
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

// Refills the waiting output when it is empty (decode.cpp's passes call it first).
void fill_output(qv_fileio *io, qv_instance *inst);

// Hands the waiting output out into the caller's buffer, piece after piece,
// for one qv_decode. A straight copy's bytes are read from the file as late as
// possible: in one read for every run of them that lies in one piece in the
// file, and in the caller's buffer.
class Handout {
public:
    Handout(qv_fileio *io, qv_instance *inst, uint8_t *dst) : io_(io), inst_(inst), dst_(dst) {}
    // Hands out what is waiting, up to `wanted` bytes (whole output blocks),
    // and returns the bytes handed out: 0 when a decode failed or a read came
    // up short, which hands out the whole frames it got, drops the rest of
    // the waiting output and takes the reading position back to the first
    // byte not handed out.
    uint32_t take(uint32_t wanted);
    // Ends the handing out; the bytes handed out, in whole output blocks.
    uint32_t finish();

private:
    bool read_pending();

    qv_fileio *io_;
    qv_instance *inst_;
    uint8_t *dst_;
    uint32_t handed_ = 0;  // bytes written to dst, or still to be read there
    uint32_t pending_at_ = 0;     // file offset of the bytes still to be read
    uint32_t pending_bytes_ = 0;  // they go to the last pending_bytes_ of handed_
};
