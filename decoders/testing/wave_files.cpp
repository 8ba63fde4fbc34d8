/*
 * Assembles RIFF WAVE images in memory. chunk frames data with its size and pad, riff wraps the
 * chunks in the form header, and fmt writes the base format record that callers extend with codec
 * fields. The two random ADPCM builders fill blocks with random bytes, then overwrite the header
 * fields a decoder checks, and write "fact" counts that match the blocks.
 */
#include "wave_files.h"

#include <algorithm>

namespace wavtest {

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Only the first four bytes of id are used; the size excludes the pad, which keeps the next chunk
// at an even offset.
Bytes chunk(const char *id, const Bytes &data) {
    Bytes bytes(id, id + 4);
    put32(bytes, static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    if (data.size() & 1) bytes.push_back(0);
    return bytes;
}

Bytes riff(std::initializer_list<Bytes> chunks) {
    const Bytes body = concat(chunks);
    Bytes bytes = {'R', 'I', 'F', 'F'};
    // The size counts "WAVE" and the chunks: a 36-byte body gives 40.
    put32(bytes, static_cast<uint32_t>(body.size() + 4));
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E'});
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

Bytes fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t block_align, uint16_t bits) {
    Bytes bytes;
    put16(bytes, tag);
    put16(bytes, channels);
    put32(bytes, rate);
    // Byte rate is rate * block_align, e.g. 8000 * 2 = 16000.
    put32(bytes, rate * block_align);
    put16(bytes, block_align);
    put16(bytes, bits);
    return bytes;
}

Bytes u32_data(uint32_t value) {
    Bytes bytes;
    put32(bytes, value);
    return bytes;
}

Bytes pcm_file(uint16_t channels, uint16_t bits, uint32_t rate, const Bytes &data) {
    // For example, 2 channels of 24 bits give a 6-byte block.
    const auto block = static_cast<uint16_t>(channels * bits / 8);
    return riff({chunk("fmt ", fmt(1, channels, rate, block, bits)), chunk("data", data)});
}

Bytes random_ima_file(uint32_t channels, uint32_t blocks, std::mt19937 &random) {
    const uint32_t block = 256 * channels;
    // Each channel's 4-byte header holds one frame and every other byte holds two codes: mono (256
    // - 4) * 2 / 1 + 1 = 505 frames, and stereo (512 - 8) * 2 / 2 + 1 = 505.
    const uint32_t frames_per_block = (block - 4 * channels) * 2 / channels + 1;
    Bytes data;
    for (uint32_t b = 0; b < blocks; ++b) {
        for (uint32_t i = 0; i < block; ++i) data.push_back(static_cast<uint8_t>(random()));
        // The third header byte of each channel becomes a step index from 0 to 88; the other bytes
        // stay random.
        for (uint32_t c = 0; c < channels; ++c) data[b * block + 4 * c + 2] = random() % 89;
    }
    Bytes format = fmt(0x11, static_cast<uint16_t>(channels), 8000, static_cast<uint16_t>(block), 4);
    // cbSize 2, then the frames per block.
    put16(format, 2);
    put16(format, static_cast<uint16_t>(frames_per_block));
    return riff({chunk("fmt ", format), chunk("fact", u32_data(blocks * frames_per_block)),
                 chunk("data", data)});
}

Bytes random_ms_adpcm_file(uint32_t channels, uint32_t blocks, std::mt19937 &random) {
    const uint32_t block = 256 * channels;
    // 7 header bytes a channel, whose two stored samples add 2 frames: mono gives (256 - 7) * 2 +
    // 2 = 500.
    const uint32_t frames_per_block = (block - 7 * channels) * 2 / channels + 2;
    const int16_t pairs[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64},
                                 {240, 0}, {460, -208}, {392, -232}};
    // Indexed by the 4-bit code; the next step is entry * step >> 8.
    const int32_t adaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                    768, 614, 512, 409, 307, 230, 230, 230};
    Bytes data;
    for (uint32_t b = 0; b < blocks; ++b) {
        Bytes bytes(block);
        int32_t step[2];
        for (uint32_t c = 0; c < channels; ++c) {
            // The header is laid out field by field across the channels: first the predictor index
            // in 0..6, one of the seven pairs.
            bytes[c] = random() % 7;
            // Initial step in 0..2047, written low byte first right after the predictor bytes.
            step[c] = static_cast<int32_t>(random() % 2048);
            bytes[channels + 2 * c] = static_cast<uint8_t>(step[c]);
            bytes[channels + 2 * c + 1] = static_cast<uint8_t>(step[c] >> 8);
            for (uint32_t i = 3; i < 7; ++i) bytes[i * channels + c] = static_cast<uint8_t>(random());
        }
        // Two codes a byte after the headers, with channels alternating by n % channels; the step
        // is tracked as a decoder would track it, so each code can be bounded.
        for (uint32_t n = 0; n < 2 * (block - 7 * channels); ++n) {
            int32_t &s = step[n % channels];
            uint32_t code = random() & 15;
            // A code that would lift the step above 2^20 becomes code 0, whose factor of 230
            // shrinks the step.
            if ((adaptation[code] * s >> 8) > (1 << 20)) code = 0;
            // The tracked step never falls below 16.
            s = std::max(16, adaptation[code] * s >> 8);
            uint8_t &byte = bytes[7 * channels + n / 2];
            // An even n fills the high nibble, and the next code fills the low one.
            byte = static_cast<uint8_t>(n % 2 == 0 ? code << 4 : byte | code);
        }
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    Bytes format = fmt(0x02, static_cast<uint16_t>(channels), 8000, static_cast<uint16_t>(block), 4);
    // cbSize 32: frames per block, a pair count of 7, and 7 pairs of 4 bytes, 2 + 2 + 28.
    put16(format, 32);
    put16(format, static_cast<uint16_t>(frames_per_block));
    put16(format, 7);
    for (const auto &pair : pairs) {
        put16(format, static_cast<uint16_t>(pair[0]));
        put16(format, static_cast<uint16_t>(pair[1]));
    }
    return riff({chunk("fmt ", format), chunk("fact", u32_data(blocks * frames_per_block)),
                 chunk("data", data)});
}

}  // namespace wavtest
