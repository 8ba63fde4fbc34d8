// Builds AIFF files in memory, chunk by chunk, so that a test can state every
// byte that matters and break any of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A chunk: id, big-endian size, data, and a pad byte after data of odd size.
Bytes chunk(const std::string &id, const Bytes &data);
// Same, with a size field that may differ from the data that follows.
Bytes chunk_claiming(const std::string &id, uint32_t size, const Bytes &data);
// "FORM", the size of what follows, the form type, then the chunks.
Bytes form(const std::vector<Bytes> &chunks, const std::string &type = "AIFF");

Bytes be16(uint16_t value);
Bytes be32(uint32_t value);
// A rate as the 10-byte extended field: sign and exponent word, 64-bit mantissa.
Bytes extended(double rate);
Bytes comm_chunk(uint16_t channels, uint32_t frames, uint16_t bits, const Bytes &rate_field);
Bytes comm_chunk(uint16_t channels, uint32_t frames, uint16_t bits, double rate);
// SSND with the given offset: offset filler bytes (0xEE) stand before the samples.
Bytes ssnd_chunk(const Bytes &samples, uint32_t offset = 0);
Bytes inst_chunk(uint16_t play_mode, uint16_t begin_id, uint16_t end_id);

struct Marker {
    uint16_t id;
    uint32_t frame;
    std::string name;
};
// MARK data with a count field that may claim more markers than it holds.
Bytes mark_data(const std::vector<Marker> &markers, uint16_t count);
Bytes mark_chunk(const std::vector<Marker> &markers);

// Each value's low bytes, most significant first.
Bytes be_samples(const std::vector<int64_t> &values, unsigned bytes_per_sample);
// Samples numbered 0, 1, 2, ... as 16-bit values: a frame's output tells its index.
Bytes counting_samples(uint32_t frames, uint16_t channels);

Bytes concat(const std::vector<Bytes> &parts);
