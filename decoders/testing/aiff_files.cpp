/*
 * Builds AIFF bytes in memory. Small helpers write big-endian integers, wrap data in a chunk and
 * wrap chunks in a FORM. The COMM, SSND, INST and MARK builders lay out their fields in order and
 * pass them to chunk, which adds any pad byte. chunk_claiming writes the size field without
 * checking it, so a test can state a size the data does not match.
 */
#include "aiff_files.h"

#include <cmath>

Bytes concat(const std::vector<Bytes> &parts) {
    Bytes out;
    for (const Bytes &part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes be16(uint16_t value) {
    return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

Bytes be32(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

Bytes chunk_claiming(const std::string &id, uint32_t size, const Bytes &data) {
    Bytes out(id.begin(), id.end());
    // Short ids are filled with spaces to 4 bytes; longer ones are cut to 4.
    out.resize(4, ' ');
    return concat({out, be32(size), data});
}

Bytes chunk(const std::string &id, const Bytes &data) {
    Bytes out = chunk_claiming(id, static_cast<uint32_t>(data.size()), data);
    // The pad byte follows the data but is not counted in the size field.
    if (data.size() % 2 != 0) out.push_back(0);
    return out;
}

Bytes form(const std::vector<Bytes> &chunks, const std::string &type) {
    const Bytes body = concat(chunks);
    Bytes kind(type.begin(), type.end());
    // The size counts the 4 type bytes plus the chunks. Example: one COMM chunk (8 header and 18
    // data bytes) gives 30.
    return concat({{'F', 'O', 'R', 'M'}, be32(static_cast<uint32_t>(body.size() + 4)), kind, body});
}

Bytes extended(double rate) {
    // Zero cannot be normalised, so it is written as ten zero bytes.
    if (rate == 0) return Bytes(10, 0);
    int exponent = 0;
    // frexp gives a fraction in [0.5, 1), so the mantissa's top bit lands at bit 63 and the value
    // is 1.x times 2^(exponent-1). Example: 44100 gives exponent 16, stored as 16398.
    const double fraction = std::frexp(rate, &exponent);  // rate = fraction * 2^exponent
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    Bytes out = be16(static_cast<uint16_t>(16383 + exponent - 1));
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(mantissa >> shift));
    return out;
}

Bytes comm_chunk(uint16_t channels, uint32_t frames, uint16_t bits, const Bytes &rate_field) {
    return chunk("COMM", concat({be16(channels), be32(frames), be16(bits), rate_field}));
}

Bytes comm_chunk(uint16_t channels, uint32_t frames, uint16_t bits, double rate) {
    return comm_chunk(channels, frames, bits, extended(rate));
}

Bytes ssnd_chunk(const Bytes &samples, uint32_t offset) {
    // The fields are offset, a block size of 0, then offset filler bytes before the samples.
    return chunk("SSND", concat({be32(offset), be32(0), Bytes(offset, 0xEE), samples}));
}

Bytes inst_chunk(uint16_t play_mode, uint16_t begin_id, uint16_t end_id) {
    // base note 60, no detune, full note and velocity range, no gain; no release loop
    const Bytes head = {60, 0, 0, 127, 1, 127, 0, 0};
    return chunk("INST",
                 concat({head, be16(play_mode), be16(begin_id), be16(end_id), Bytes(6, 0)}));
}

Bytes mark_data(const std::vector<Marker> &markers, uint16_t count) {
    Bytes out = be16(count);
    for (const Marker &m : markers) {
        out = concat({out, be16(m.id), be32(m.frame)});
        out.push_back(static_cast<uint8_t>(m.name.size()));
        out.insert(out.end(), m.name.begin(), m.name.end());
        // A name is a count byte plus its text. An even-length name makes that odd, so a zero
        // keeps the next marker aligned. "A" takes 2 bytes; "AB" takes 4.
        if (m.name.size() % 2 == 0) out.push_back(0);
    }
    return out;
}

Bytes mark_chunk(const std::vector<Marker> &markers) {
    return chunk("MARK", mark_data(markers, static_cast<uint16_t>(markers.size())));
}

Bytes be_samples(const std::vector<int64_t> &values, unsigned bytes_per_sample) {
    Bytes out;
    for (int64_t value : values) {
        // Shifts run from the top byte down. Example: -2 with 2 bytes per sample gives FF FE.
        for (int shift = 8 * (static_cast<int>(bytes_per_sample) - 1); shift >= 0; shift -= 8) {
            out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> shift));
        }
    }
    return out;
}

Bytes counting_samples(uint32_t frames, uint16_t channels) {
    std::vector<int64_t> values;
    // Each frame's index is repeated once per channel. Example: 2 frames of 2 channels give 0 0 1
    // 1.
    for (uint32_t frame = 0; frame < frames; ++frame) values.insert(values.end(), channels, frame);
    return be_samples(values, 2);
}
