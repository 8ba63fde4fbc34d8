// The format record of a RIFF WAVE "fmt " chunk: its tags and its leading
// fields read from the file's little-endian bytes.
#pragma once

#include <cstdint>

#include "byte_order.h"

namespace platform {

namespace wave_tag {
constexpr uint16_t pcm = 0x0001;
constexpr uint16_t ms_adpcm = 0x0002;
constexpr uint16_t ieee_float = 0x0003;
constexpr uint16_t alaw = 0x0006;
constexpr uint16_t mulaw = 0x0007;
constexpr uint16_t ima_adpcm = 0x0011;
constexpr uint16_t extensible = 0xFFFE;
}  // namespace wave_tag

// The leading fields of a format record, in host order. A record of 16 bytes
// has no extra_size field; it reads as 0.
struct WaveFormatEx {
    uint16_t format_tag;
    uint16_t channels;
    uint32_t samples_per_sec;
    uint32_t avg_bytes_per_sec;
    uint16_t block_align;
    uint16_t bits_per_sample;
    uint16_t extra_size;
};

constexpr uint32_t wave_format_min_bytes = 16;
constexpr uint32_t wave_format_ex_bytes = 18;

// False when the record is shorter than 16 bytes.
inline bool read_wave_format(const uint8_t *record, uint32_t size, WaveFormatEx *format) {
    if (size < wave_format_min_bytes) return false;
    format->format_tag = load_u16le(record);
    format->channels = load_u16le(record + 2);
    format->samples_per_sec = load_u32le(record + 4);
    format->avg_bytes_per_sec = load_u32le(record + 8);
    format->block_align = load_u16le(record + 12);
    format->bits_per_sample = load_u16le(record + 14);
    format->extra_size = size >= wave_format_ex_bytes ? load_u16le(record + 16) : 0;
    return true;
}

}  // namespace platform
