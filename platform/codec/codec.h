// The codec layer: conversion of compressed WAVE formats to 16-bit PCM through
// the calls that the RIFF WAVE plug-in makes, as on a machine whose codecs
// are MS ADPCM (0x0002), A-law (0x0006), mu-law (0x0007) and IMA ADPCM
// (0x0011), plus linear PCM and IEEE float; a WAVE_FORMAT_EXTENSIBLE (0xFFFE)
// record converts when its sub-format is one of these. Every other tag fails
// the suggestion and the open.
//
// A source format is the record as it stands in a "fmt " chunk: its bytes,
// extra bytes included. A stream is used from one thread at a time; streams
// share nothing. Conversion works on whole source blocks and keeps no state
// between calls (every block of these codecs carries its own start state).
#pragma once

#include <cstdint>

#include "wave_format.h"

namespace platform {

using MmResult = uint32_t;

constexpr MmResult MMSYSERR_NOERROR = 0;
constexpr MmResult MMSYSERR_INVALHANDLE = 5;
constexpr MmResult MMSYSERR_NOMEM = 7;
constexpr MmResult MMSYSERR_INVALFLAG = 10;
constexpr MmResult MMSYSERR_INVALPARAM = 11;
constexpr MmResult ACMERR_NOTPOSSIBLE = 512;
constexpr MmResult ACMERR_UNPREPARED = 514;

constexpr uint32_t ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
constexpr uint32_t ACM_STREAMOPENF_NONREALTIME = 0x00000004;
constexpr uint32_t ACM_STREAMSIZEF_SOURCE = 0x00000000;
constexpr uint32_t ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
constexpr uint32_t ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

struct AcmStream;

// One conversion request. The caller zeroes it, sets cb_struct to its size
// and fills the buffers and their lengths; the conversion sets the used
// lengths.
struct AcmStreamHeader {
    uint32_t cb_struct;
    uint32_t status;  // ACMSTREAMHEADER_STATUSF_ bits
    const uint8_t *src;
    uint32_t src_length;
    uint32_t src_length_used;
    uint8_t *dst;
    uint32_t dst_length;
    uint32_t dst_length_used;
};

// With ACM_FORMATSUGGESTF_WFORMATTAG, dest->format_tag names the wanted tag,
// which must be PCM; the channels, rate and bits (16) are filled in with the
// derived fields, and extra_size becomes 0. ACMERR_NOTPOSSIBLE when no codec
// here converts the source.
MmResult acmFormatSuggest(const uint8_t *source, uint32_t source_size, WaveFormatEx *dest,
                          uint32_t flags);

// Opens a stream from the source to dest, which must be what the suggestion
// gives. Flags: 0 or ACM_STREAMOPENF_NONREALTIME.
MmResult acmStreamOpen(AcmStream **stream, const uint8_t *source, uint32_t source_size,
                       const WaveFormatEx *dest, uint32_t flags);

// With ACM_STREAMSIZEF_SOURCE: the output of input source bytes (their whole
// blocks). ACMERR_NOTPOSSIBLE when that is nothing.
MmResult acmStreamSize(AcmStream *stream, uint32_t input, uint32_t *output, uint32_t flags);

MmResult acmStreamPrepareHeader(AcmStream *stream, AcmStreamHeader *header, uint32_t flags);
// Converts the whole source blocks that fit the destination; what is left of
// the source is not taken (src_length_used says how much was).
MmResult acmStreamConvert(AcmStream *stream, AcmStreamHeader *header, uint32_t flags);
MmResult acmStreamUnprepareHeader(AcmStream *stream, AcmStreamHeader *header, uint32_t flags);
MmResult acmStreamClose(AcmStream *stream, uint32_t flags);

}  // namespace platform
