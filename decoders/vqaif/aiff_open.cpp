// Reading an AIFF file's structure: the FORM container (at offset 0 or behind
// a 128-byte prefix), the COMM format, the SSND sample data and the sustain
// loop that INST names through MARK.
#include <algorithm>
#include <cmath>

#include "aiff_instance.h"
#include "chunk_walk.h"

namespace {

constexpr uint64_t prefix_bytes = 128;
constexpr uint32_t first_chunk = 12;
constexpr uint32_t comm_bytes = 18;
constexpr uint32_t inst_bytes = 20;
constexpr uint32_t ssnd_header_bytes = 8;
constexpr uint32_t marker_header_bytes = 7;  // id, position, name length

uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint32_t be32(const uint8_t *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The FORM header at offset 0 of the base; the reader then stands at the first chunk.
bool check_form_header(qv_fileio *io, qv_instance *inst) {
    reader_seek(io, &inst->reader, 0, 0);
    return read_form_header(io, &inst->reader, "FORM", "AIFF");
}

bool probe_container(qv_fileio *io, qv_instance *inst) {
    reader_setbase(io, &inst->reader, 0);
    if (check_form_header(io, inst)) return true;
    if (!reader_setbase(io, &inst->reader, prefix_bytes)) return false;
    return check_form_header(io, inst);
}

// Every search walks from the first chunk, so the chunks may stand in any
// order and the first chunk with the id wins. On success the reader stands at
// the chunk's data.
bool find_aiff_chunk(qv_fileio *io, qv_instance *inst, const char *id, chunk_found *chunk) {
    reader_seek(io, &inst->reader, 0, first_chunk);
    return find_chunk(io, &inst->reader, chunk_order::big_endian, id, chunk);
}

// The 80-bit extended rate, its mantissa cut to 16 significant bits, rounded
// half up; the sign is ignored. A rate beyond 32 bits gives 0, which the
// library refuses, rather than a value wrapped into its range.
uint32_t extended_rate(const uint8_t *field) {
    constexpr int exponent_bias = 16383;
    const int exponent = (be16(field) & 0x7FFF) - exponent_bias;
    if (exponent > 31) return 0;
    // the 16 bits stand for 1.xxx, so the value is m * 2^(exponent - 15)
    const double rate = std::ldexp(be16(field + 2), exponent - 15) + 0.5;
    return static_cast<uint32_t>(rate);
}

// Finds the begin and end markers' frame positions in MARK. The walk stays
// inside the chunk: a marker count that runs past it ends the walk like a
// refused read.
void read_aiff_loop(qv_fileio *io, qv_instance *inst, const uint8_t *instrument) {
    inst->loop_mode = instrument[9];
    if (inst->loop_mode == 0) return;
    const uint16_t begin_id = be16(instrument + 10);
    const uint16_t end_id = be16(instrument + 12);

    chunk_found mark{};
    if (!find_aiff_chunk(io, inst, "MARK", &mark)) return;
    uint8_t count_bytes[2];
    if (mark.size < 2 || !reader_readexact(io, &inst->reader, count_bytes, 2)) return;
    uint64_t walked = 2;
    bool found_begin = false;
    bool found_end = false;
    uint32_t begin_frame = 0;
    uint32_t end_frame = 0;
    for (uint32_t left = be16(count_bytes); left > 0 && !(found_begin && found_end); --left) {
        uint8_t marker[marker_header_bytes];
        if (walked + marker_header_bytes > mark.size) return;
        if (!reader_readexact(io, &inst->reader, marker, marker_header_bytes)) return;
        const uint16_t id = be16(marker);
        const uint32_t frame = be32(marker + 2);
        if (id == begin_id) {
            found_begin = true;
            begin_frame = frame;
        }
        if (id == end_id) {
            found_end = true;
            end_frame = frame;
        }
        // the name's count byte and characters fill a whole number of 2-byte words
        const uint32_t name_rest = marker[6] + ((marker[6] & 1) == 0 ? 1u : 0u);
        walked += marker_header_bytes + name_rest;
        reader_seek(io, &inst->reader, 1, name_rest);
    }
    if (found_begin && found_end && begin_frame < end_frame) {
        inst->loop_begin = begin_frame;
        inst->loop_end = end_frame;
    }
}

// The file's loop (frame numbers) as offsets; false when it reaches beyond the
// sample data. Worked in 64 bits so that a far marker cannot wrap into range.
bool place_file_loop(qv_instance *inst) {
    const uint64_t frame_bytes = input_frame_bytes(inst);
    const uint64_t begin = inst->data_start + inst->loop_begin * frame_bytes;
    const uint64_t end = inst->data_start + inst->loop_end * frame_bytes;
    if (begin > inst->end || end > inst->end) return false;
    inst->loop_begin = static_cast<uint32_t>(begin);
    inst->loop_end = static_cast<uint32_t>(end);
    return true;
}

}  // namespace

int open_aiff(qv_fileio *io, qv_instance *inst, uint32_t loop) {
    if (!probe_container(io, inst)) return 0;

    chunk_found comm{};
    uint8_t common[comm_bytes];
    if (!find_aiff_chunk(io, inst, "COMM", &comm) || comm.size < comm_bytes) return 0;
    if (!reader_readexact(io, &inst->reader, common, comm_bytes)) return 0;

    inst->format = qv_info{};
    const uint16_t channels = be16(common);
    if (channels != 1 && channels != 2) return 0;
    inst->format.channels = static_cast<uint8_t>(channels);
    // Whole bytes of 1 to 4; a size of 0 would leave no input frame to step by.
    const uint16_t bits = be16(common + 6);
    if ((bits & 7) != 0 || bits > 32 || bits == 0) return 0;
    inst->in_bytes = static_cast<uint8_t>(bits / 8);
    inst->format.bytes_per_sample = inst->in_bytes == 1 ? 1 : 2;
    inst->format.length = be32(common + 2);
    inst->format.rate = extended_rate(common + 8);
    inst->format.version = 1;
    inst->format.caps = qv_cap_base | qv_cap_getpos | qv_cap_setpos | qv_cap_setend |
                        qv_cap_setloop;

    if (loop != 0) {
        chunk_found instrument_chunk{};
        if (find_aiff_chunk(io, inst, "INST", &instrument_chunk)) {
            if (instrument_chunk.size < inst_bytes) return 0;
            uint8_t instrument[inst_bytes];
            if (reader_readexact(io, &inst->reader, instrument, inst_bytes)) {
                read_aiff_loop(io, inst, instrument);
            }
        }
        inst->format.loop_begin = inst->loop_begin;
        inst->format.loop_end = inst->loop_end;
    }

    chunk_found ssnd{};
    uint8_t sound_header[ssnd_header_bytes];
    if (!find_aiff_chunk(io, inst, "SSND", &ssnd)) return 0;
    if (!reader_readexact(io, &inst->reader, sound_header, ssnd_header_bytes)) return 0;
    const uint64_t offset = be32(sound_header);
    if (ssnd.size < ssnd_header_bytes + offset) return 0;
    const uint64_t data_start = ssnd.offset + ssnd_header_bytes + offset;
    const uint64_t data_bytes = ssnd.size - ssnd_header_bytes - offset;
    // Offsets are 32-bit: the sample data must end within 4 GiB of the base.
    if (data_start + data_bytes > UINT32_MAX) return 0;
    inst->data_start = static_cast<uint32_t>(data_start);
    inst->data_bytes = static_cast<uint32_t>(data_bytes);
    inst->cursor = inst->data_start;
    // The item is COMM's frame count, but no more than the whole frames the
    // data holds: a count beyond them could never be delivered, and the
    // library sizes its buffers by the length. The length, the end, the
    // positions' scale and the loop check all count these frames, so a frame
    // the count leaves out is never played, nor a tail shorter than one frame.
    // A count of 0 reports no length and leaves the whole data.
    const uint32_t data_frames = inst->data_bytes / input_frame_bytes(inst);
    inst->format.length = std::min(inst->format.length, data_frames);
    const uint32_t item_frames = inst->format.length != 0 ? inst->format.length : data_frames;
    inst->data_bytes = item_frames * input_frame_bytes(inst);
    inst->end = inst->data_start + inst->data_bytes;

    if (inst->loop_mode != 0 && !place_file_loop(inst)) return 0;
    return 1;
}
