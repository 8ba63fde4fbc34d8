// Builds RIFF WAVE files in memory, chunk by chunk, so that a test can state
// every byte that matters and break any of them.
#pragma once

#include <cstdint>
#include <initializer_list>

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

}  // namespace wavtest
