// Builds RIFF WAVE files in memory, chunk by chunk, so that a test can state
// every byte that matters and break any of them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>

#include "sox_tools.h"

namespace wavtest {

using soxtest::Bytes;
using soxtest::put16;
using soxtest::put32;
Bytes concat(std::initializer_list<Bytes> parts);

// A chunk: id, size, data and a pad byte after data of odd size.
Bytes chunk(const char *id, const Bytes &data);
// "RIFF", the size, "WAVE" and the chunks.
Bytes riff(std::initializer_list<Bytes> chunks);
// The 16 bytes of a "fmt " record (no cbSize).
Bytes fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t block_align, uint16_t bits);
Bytes u32_data(uint32_t value);
// A PCM file of "fmt " and "data", with a packed block.
Bytes pcm_file(uint16_t channels, uint16_t bits, uint32_t rate, const Bytes &data);

// ADPCM files at 8000 Hz of random blocks of 256 bytes a channel: any codes
// after valid block headers, which drive a decoder into its clamps far more
// than an encoder would. MS ADPCM codes follow one rule: none lifts a
// channel's step above 2^20 (uniformly random codes would overflow 32-bit
// arithmetic, where decoders differ in how they bound the step).
Bytes random_ima_file(uint32_t channels, uint32_t blocks, std::mt19937 &random);
Bytes random_ms_adpcm_file(uint32_t channels, uint32_t blocks, std::mt19937 &random);

}  // namespace wavtest
