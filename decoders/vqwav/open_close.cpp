// Opening a RIFF WAVE file into a decoder instance, and closing it.

#include <algorithm>

#include "byte_order.h"
#include "container.h"
#include "instance.h"
#include "plugin_open.h"

using namespace platform;

namespace {

constexpr uint32_t fact_min_bytes = 4;

// Copies the data of the chunk the reader stands at into a block allocated
// through the service, and steps over its pad byte.
uint8_t *copy_chunk(qv_fileio *io, chunk_reader *reader, uint32_t size) {
    auto *copy = static_cast<uint8_t *>(io->alloc(io, size));
    if (copy == nullptr) return nullptr;
    if (!reader_readexact(io, reader, copy, size)) {
        io->free(io, copy);
        return nullptr;
    }
    if (size & 1) reader_seek(io, reader, 1, 1);
    return copy;
}

// The output format before a codec has its say: PCM of the source's rate, one
// or two channels, 8 bits for 8-bit PCM only.
void set_out_format(qv_instance *inst) {
    WaveFormatEx &out = inst->out_format;
    out = WaveFormatEx{};
    out.format_tag = wave_tag::pcm;
    out.channels = inst->src.channels > 1 ? 2 : 1;
    out.samples_per_sec = inst->src.samples_per_sec;
    out.bits_per_sample =
        inst->src.format_tag == wave_tag::pcm && inst->src.bits_per_sample == 8 ? 8 : 16;
    out.block_align = static_cast<uint16_t>(out.channels * out.bits_per_sample / 8);
    out.avg_bytes_per_sec = out.block_align * out.samples_per_sec;
}

// PCM and float: the frame must hold a sample of every channel.
bool open_linear(qv_instance *inst) {
    const uint32_t bits = inst->src.bits_per_sample;
    const bool known = inst->src.format_tag == wave_tag::pcm
                           ? (bits & 7) == 0 && bits <= 32
                           : bits == 32 || bits == 64;
    if (!known || inst->src.block_align < inst->src.channels * (bits / 8)) return false;
    inst->format.length = inst->data_bytes / inst->src.block_align;
    return true;
}

// The length "fact" gives, held against the frames the data's whole blocks
// decode to. An encoder's count lies within the last block, short of its
// padding; a count outside it cannot belong to this data, which then gives
// its own length. A count of 0 stays: no length reported.
uint32_t fact_length(uint32_t fact, uint32_t whole_blocks, uint32_t block_frames) {
    if (fact == 0) return 0;
    const uint64_t all = static_cast<uint64_t>(whole_blocks) * block_frames;
    const uint64_t all_but_last = whole_blocks == 0 ? 0 : all - block_frames;
    if (fact >= all_but_last && fact <= all) return fact;
    return static_cast<uint32_t>(std::min<uint64_t>(all, UINT32_MAX));
}

// Every other tag goes through the codec layer and takes its length from "fact".
bool open_compressed(qv_instance *inst) {
    if (inst->fact_chunk == nullptr) return false;
    if (acmFormatSuggest(inst->src_format, inst->src_format_bytes, &inst->out_format,
                         ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR ||
        acmStreamOpen(&inst->acm_stream, inst->src_format, inst->src_format_bytes,
                      &inst->out_format, ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR) {
        return false;
    }
    // A block whose output cannot fit out_buf could never be delivered.
    uint32_t block_output = 0;
    if (acmStreamSize(inst->acm_stream, inst->src.block_align, &block_output,
                      ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR ||
        block_output > wave_buffer_bytes) {
        return false;
    }
    inst->format.length = fact_length(load_u32le(inst->fact_chunk),
                                      inst->data_bytes / inst->src.block_align,
                                      block_output / inst->out_format.block_align);
    return true;
}

bool open_wave(qv_fileio *io, qv_instance *inst) {
    chunk_reader *reader = &inst->reader;
    if (!probe_container(io, reader)) return false;

    chunk_found chunk{};
    if (!find_chunk(io, reader, chunk_order::little_endian, "fmt ", &chunk) || chunk.size < wave_format_min_bytes) {
        return false;
    }
    inst->src_format = copy_chunk(io, reader, chunk.size);
    if (inst->src_format == nullptr) return false;
    inst->src_format_bytes = chunk.size;
    read_wave_format(inst->src_format, chunk.size, &inst->src);

    const uint64_t after_format = reader_seek(io, reader, 1, 0);
    if (find_chunk(io, reader, chunk_order::little_endian, "fact", &chunk)) {
        if (chunk.size < fact_min_bytes) return false;
        inst->fact_chunk = copy_chunk(io, reader, chunk.size);
        if (inst->fact_chunk == nullptr) return false;
    } else {
        reader_seek(io, reader, 0, static_cast<int64_t>(after_format));
    }

    if (!find_chunk(io, reader, chunk_order::little_endian, "data", &chunk)) return false;
    // Offsets are 32-bit: the data must end within 4 GiB of the base.
    if (chunk.offset + chunk.size > UINT32_MAX) return false;
    inst->data_start = static_cast<uint32_t>(chunk.offset);
    inst->data_bytes = chunk.size;
    inst->cursor = inst->data_start;
    inst->end = inst->data_start + chunk.size;

    inst->format = qv_info{};
    // A frame of no channels holds nothing; a block of no bytes, or one larger
    // than in_buf, can never be read.
    const uint32_t block = inst->src.block_align;
    if (inst->src.bits_per_sample == 0 || inst->src.channels == 0 || block == 0 ||
        block > wave_buffer_bytes) {
        return false;
    }
    set_out_format(inst);
    if (!(is_linear(inst) ? open_linear(inst) : open_compressed(inst))) return false;
    // The description holds the channels in 8 bits: a codec's output of more
    // would be reported wrapped (258 as 2) over frames of another size.
    if (inst->out_format.channels == 0 || inst->out_format.channels > UINT8_MAX) return false;

    inst->format.channels = static_cast<uint8_t>(inst->out_format.channels);
    inst->format.bytes_per_sample = static_cast<uint8_t>(inst->out_format.bits_per_sample / 8);
    inst->format.caps = qv_cap_base | qv_cap_getpos | qv_cap_setpos | qv_cap_setend |
                        qv_cap_setloop;
    inst->format.version = 1;
    inst->format.rate = inst->out_format.samples_per_sec;
    return true;
}

}  // namespace

qv_instance *VYN_STDCALL qv_open(qv_fileio *io, uint32_t, const char *path, uint32_t pcm_index,
                                 uint32_t) {
    return open_plugin_instance<qv_instance>(
        io, path, pcm_index, [=](qv_instance *inst) { return open_wave(io, inst); });
}

void VYN_STDCALL qv_close(qv_fileio *io, qv_instance *inst) {
    if (inst == nullptr) return;
    if (AcmStream *stream = inst->acm_stream) {
        inst->acm_stream = nullptr;
        acmStreamClose(stream, 0);
    }
    if (uint8_t *format = inst->src_format) {
        inst->src_format = nullptr;
        io->free(io, format);
    }
    if (uint8_t *fact = inst->fact_chunk) {
        inst->fact_chunk = nullptr;
        io->free(io, fact);
    }
    reader_close(io, &inst->reader);
    io->free(io, inst);
}
