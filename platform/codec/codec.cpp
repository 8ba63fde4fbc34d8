/*
 * Implements the conversion calls declared in codec.h over a SourceCodec that describe_source
 * reads from a "fmt " record. The suggestion and the open both describe the source and derive the
 * one output they accept: 16-bit PCM with the source's channels and rate. The open copies the
 * codec into a heap AcmStream handle, which acmStreamClose deletes. A header is prepared,
 * converted and then unprepared on an open stream; conversion decodes whole blocks through
 * decode_blocks and records how many bytes it used.
 */
#include "codec.h"

#include <algorithm>
#include <new>

#include "source_codec.h"

namespace platform {

// The handle holds only a copy of the described codec, so streams share no state.
struct AcmStream {
    SourceCodec codec;
};

namespace {

// For 2 channels at 44100 Hz this gives block_align 4 and avg_bytes_per_sec 176400.
WaveFormatEx suggested_output(const SourceCodec &codec) {
    WaveFormatEx out{};
    out.format_tag = wave_tag::pcm;
    out.channels = static_cast<uint16_t>(codec.channels);
    out.samples_per_sec = codec.rate;
    out.bits_per_sample = 16;
    out.block_align = static_cast<uint16_t>(out.channels * 2);
    out.avg_bytes_per_sec = out.block_align * out.samples_per_sec;
    return out;
}

// avg_bytes_per_sec and extra_size are not compared, so a dest that differs only there still
// opens.
bool same_output(const WaveFormatEx &a, const WaveFormatEx &b) {
    return a.format_tag == b.format_tag && a.channels == b.channels &&
           a.samples_per_sec == b.samples_per_sec && a.bits_per_sample == b.bits_per_sample &&
           a.block_align == b.block_align;
}

// A null handle is reported before a null or short header, and that before nonzero flags;
// MMSYSERR_NOERROR is 0, so callers test the result directly in an if.
MmResult check_header(const AcmStream *stream, const AcmStreamHeader *header, uint32_t flags) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || header->cb_struct < sizeof(AcmStreamHeader)) {
        return MMSYSERR_INVALPARAM;
    }
    return flags != 0 ? MMSYSERR_INVALFLAG : MMSYSERR_NOERROR;
}

}  // namespace

MmResult acmFormatSuggest(const uint8_t *source, uint32_t source_size, WaveFormatEx *dest,
                          uint32_t flags) {
    if (source == nullptr || dest == nullptr) return MMSYSERR_INVALPARAM;
    if (flags != ACM_FORMATSUGGESTF_WFORMATTAG) return MMSYSERR_INVALFLAG;
    SourceCodec codec;
    if (dest->format_tag != wave_tag::pcm || !describe_source(source, source_size, &codec)) {
        return ACMERR_NOTPOSSIBLE;
    }
    *dest = suggested_output(codec);
    return MMSYSERR_NOERROR;
}

MmResult acmStreamOpen(AcmStream **stream, const uint8_t *source, uint32_t source_size,
                       const WaveFormatEx *dest, uint32_t flags) {
    if (stream == nullptr || source == nullptr || dest == nullptr) return MMSYSERR_INVALPARAM;
    *stream = nullptr;
    // NONREALTIME is accepted but changes nothing in this code.
    if ((flags & ~ACM_STREAMOPENF_NONREALTIME) != 0) return MMSYSERR_INVALFLAG;
    SourceCodec codec;
    if (!describe_source(source, source_size, &codec) ||
        !same_output(suggested_output(codec), *dest)) {
        return ACMERR_NOTPOSSIBLE;
    }
    *stream = new (std::nothrow) AcmStream{codec};
    return *stream == nullptr ? MMSYSERR_NOMEM : MMSYSERR_NOERROR;
}

MmResult acmStreamSize(AcmStream *stream, uint32_t input, uint32_t *output, uint32_t flags) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (output == nullptr) return MMSYSERR_INVALPARAM;
    if (flags != ACM_STREAMSIZEF_SOURCE) return MMSYSERR_INVALFLAG;
    // The division drops a partial trailing block: with 1024-byte blocks, 1500 input bytes count
    // as one block. The product is taken in 64 bits so that it cannot wrap before the UINT32_MAX
    // test.
    const uint64_t bytes = static_cast<uint64_t>(input / stream->codec.block_bytes) *
                           output_block_bytes(stream->codec);
    if (bytes == 0 || bytes > UINT32_MAX) return ACMERR_NOTPOSSIBLE;
    *output = static_cast<uint32_t>(bytes);
    return MMSYSERR_NOERROR;
}

MmResult acmStreamPrepareHeader(AcmStream *stream, AcmStreamHeader *header, uint32_t flags) {
    if (const MmResult result = check_header(stream, header, flags)) return result;
    if (header->src == nullptr || header->dst == nullptr) return MMSYSERR_INVALPARAM;
    header->status |= ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MmResult acmStreamConvert(AcmStream *stream, AcmStreamHeader *header, uint32_t flags) {
    if (const MmResult result = check_header(stream, header, flags)) return result;
    // Only a header that acmStreamPrepareHeader has marked is converted.
    if (!(header->status & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    const SourceCodec &codec = stream->codec;
    const uint32_t out_bytes = output_block_bytes(codec);
    // With 3 source blocks and room for 2 output blocks, 2 are converted; the third block's bytes
    // stay unused for a later call.
    const uint32_t blocks =
        std::min(header->src_length / codec.block_bytes, header->dst_length / out_bytes);
    decode_blocks(codec, header->src, blocks, header->dst);
    header->src_length_used = blocks * codec.block_bytes;
    header->dst_length_used = blocks * out_bytes;
    header->status |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

MmResult acmStreamUnprepareHeader(AcmStream *stream, AcmStreamHeader *header, uint32_t flags) {
    if (const MmResult result = check_header(stream, header, flags)) return result;
    if (!(header->status & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    header->status &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MmResult acmStreamClose(AcmStream *stream, uint32_t flags) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (flags != 0) return MMSYSERR_INVALFLAG;
    delete stream;
    return MMSYSERR_NOERROR;
}

}  // namespace platform
