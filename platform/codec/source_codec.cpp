/*
 * Turns a wave format record into a SourceCodec description, then decodes whole source blocks of
 * that description into 16-bit PCM. describe_source reads the base record and unwraps an
 * extensible record to its sub-format tag. It checks the channel and block fields and fills in the
 * per-codec geometry: sample width, frames per block and MS ADPCM coefficients. decode_blocks
 * reads those fields to step through src and dst, so it expects a codec that describe_source
 * accepted. It dispatches on the same tag: linear and G.711 sources convert in one call, ADPCM
 * sources block by block.
 */
#include "source_codec.h"

#include <algorithm>
#include <cstring>

#include "g711.h"
#include "ima_adpcm.h"
#include "pcm_convert.h"
#include "wave_format.h"

namespace platform {
namespace {

// An extensible record: the 18-byte record, valid bits, channel mask, and a
// sub-format identifier whose first two bytes are the format tag.
constexpr uint32_t extensible_extra_bytes = 22;
// 24 is the 18-byte base record plus 2 bytes of valid bits and 4 of channel mask; the sub-format
// tag starts here and the fixed tail follows at 26.
constexpr uint32_t subformat_offset = 24;
// The bytes that must follow the sub-format tag; a record whose tail differs is refused.
constexpr uint8_t subformat_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A declared samples-per-block count counts when it lies within what the block holds.
uint32_t declared_frames(const uint8_t *extra, uint32_t extra_bytes, uint32_t most) {
    // With fewer than two extra bytes no count is declared, so the block's full capacity is used.
    if (extra_bytes < 2) return most;
    const uint32_t declared = load_u16le(extra);
    // Zero, or a count above capacity, falls back to most: with a capacity of 2041, a declared
    // 2000 gives 2000 and a declared 3000 gives 2041.
    return declared >= 1 && declared <= most ? declared : most;
}

// Each linear block is one frame; block_align may exceed the samples it holds, since decode_blocks
// passes block_bytes as the stride and sample_bytes separately.
bool describe_linear(const WaveFormatEx &format, SourceCodec *codec) {
    const uint32_t bits = format.bits_per_sample;
    const bool known = codec->tag == wave_tag::pcm ? bits == 8 || bits == 16 || bits == 24 || bits == 32
                                                   : bits == 32 || bits == 64;
    // A block must hold one sample of every channel: six channels of 24 bits need a block_align of
    // at least 6 * 3 = 18.
    if (!known || format.block_align < codec->channels * (bits / 8)) return false;
    codec->sample_bytes = bits / 8;
    codec->frames_per_block = 1;
    return true;
}

}  // namespace

bool describe_source(const uint8_t *record, uint32_t size, SourceCodec *codec) {
    WaveFormatEx format;
    if (!read_wave_format(record, size, &format)) return false;
    const uint8_t *extra = record + wave_format_ex_bytes;
    // The declared extra_size is clamped to the bytes that size actually holds past the base
    // record, so declared_frames and the coefficient reader see only bytes inside the record; it
    // is zero when nothing follows.
    uint32_t extra_bytes = size > wave_format_ex_bytes
                               ? std::min<uint32_t>(format.extra_size, size - wave_format_ex_bytes)
                               : 0;
    codec->tag = format.format_tag;
    // An extensible record needs all 22 extra bytes and the exact tail; its sub-format tag then
    // replaces the tag, so the switch below treats it as a plain record of that tag.
    if (codec->tag == wave_tag::extensible) {
        if (extra_bytes < extensible_extra_bytes ||
            std::memcmp(record + subformat_offset + 2, subformat_tail, sizeof subformat_tail) != 0) {
            return false;
        }
        codec->tag = load_u16le(record + subformat_offset);
        extra_bytes = 0;  // nothing of the codec's own follows the sub-format
    }
    codec->channels = format.channels;
    codec->rate = format.samples_per_sec;
    codec->block_bytes = format.block_align;
    // The output frame must fit the block field of a format record.
    if (codec->channels == 0 || codec->channels * 2 > UINT16_MAX || codec->block_bytes == 0) {
        return false;
    }
    switch (codec->tag) {
    case wave_tag::pcm:
    case wave_tag::ieee_float:
        return describe_linear(format, codec);
    case wave_tag::alaw:
    case wave_tag::mulaw:
        codec->frames_per_block = 1;
        // G.711 carries one byte per sample and one frame per block, so block_align must equal the
        // channel count: a mono record with block 2 is refused.
        return format.bits_per_sample == 8 && codec->block_bytes == codec->channels;
    case wave_tag::ima_adpcm: {
        // most is the block's capacity in frames for these channels; zero marks a block size the
        // codec cannot lay out, and the record is refused even though frames_per_block was already
        // written.
        const uint32_t most = ima_frames_per_block(codec->block_bytes, codec->channels);
        codec->frames_per_block = declared_frames(extra, extra_bytes, most);
        return format.bits_per_sample == 4 && most != 0;
    }
    case wave_tag::ms_adpcm: {
        const uint32_t most = ms_adpcm_frames_per_block(codec->block_bytes, codec->channels);
        codec->frames_per_block = declared_frames(extra, extra_bytes, most);
        // The coefficient pairs must also be read from the clamped extra bytes; if they cannot be,
        // the record is refused.
        return format.bits_per_sample == 4 && most != 0 &&
               ms_adpcm_read_coefficients(extra, extra_bytes, &codec->coefficients);
    }
    default:
        // Any other tag, including an extensible sub-format outside this list, has no decoder
        // here.
        return false;
    }
}

// src must hold blocks * block_bytes bytes, and dst must have room for blocks *
// output_block_bytes(codec); a tag outside the switch writes nothing.
void decode_blocks(const SourceCodec &codec, const uint8_t *src, uint32_t blocks, uint8_t *dst) {
    const uint32_t out_bytes = output_block_bytes(codec);
    switch (codec.tag) {
    case wave_tag::pcm:
        pcm_to_s16(src, blocks, codec.block_bytes, codec.sample_bytes, codec.channels, dst);
        break;
    case wave_tag::ieee_float:
        float_to_s16(src, blocks, codec.block_bytes, codec.sample_bytes, codec.channels, dst);
        break;
    case wave_tag::alaw:
        // A G.711 block is one byte per channel, so blocks * channels is the sample count.
        alaw_to_s16(src, blocks * codec.channels, dst);
        break;
    case wave_tag::mulaw:
        mulaw_to_s16(src, blocks * codec.channels, dst);
        break;
    case wave_tag::ima_adpcm:
        // ADPCM blocks decode independently, src stepping by block_bytes and dst by out_bytes: an
        // IMA mono block of 2041 frames writes 4082 bytes.
        for (uint32_t b = 0; b < blocks; ++b, src += codec.block_bytes, dst += out_bytes) {
            ima_decode_block(src, codec.channels, codec.frames_per_block, dst);
        }
        break;
    case wave_tag::ms_adpcm:
        for (uint32_t b = 0; b < blocks; ++b, src += codec.block_bytes, dst += out_bytes) {
            ms_adpcm_decode_block(src, codec.channels, codec.frames_per_block, codec.coefficients,
                                  dst);
        }
        break;
    }
}

}  // namespace platform
