/*
 * Builds the hostile test files declared in the header from the WAVE and AIFF chunk builders.
 * wave_of_channels writes a codec-specific "fmt " record, a "fact" chunk and silent data.
 * aiff_stating writes COMM, an optional INST and MARK pair, and SSND filled with aiff_sample
 * values. info_item and wave_with_info let a test place INFO items whose stated sizes need not
 * match their text. Each function returns a whole file as bytes and keeps no state between calls.
 */
#include "hostile_media.h"

#include <iterator>

#include "aiff_files.h"
#include "wave_files.h"

namespace hostile {
namespace {

using wavtest::put16;
using wavtest::put32;

// Each file from wave_of_channels holds this many blocks, so its "fact" counts kBlocks *
// block_frames frames and its "data" holds kBlocks * block bytes.
constexpr uint32_t kBlocks = 2;

// The sub-format identifier of an extensible record, after its 2-byte tag.
constexpr uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace

const char *codec_name(WaveCodec codec) {
    switch (codec) {
    case WaveCodec::alaw: return "A-law";
    case WaveCodec::ima_adpcm: return "IMA ADPCM";
    case WaveCodec::extensible_mulaw: return "extensible mu-law";
    }
    // Reached only for a value outside the three enumerators, which the switch has no case for.
    return "?";
}

Bytes wave_of_channels(WaveCodec codec, uint16_t channels) {
    constexpr uint32_t rate = 8000;
    constexpr uint16_t alaw_tag = 0x0006;
    constexpr uint16_t mulaw_tag = 0x0007;
    constexpr uint16_t ima_tag = 0x0011;
    constexpr uint16_t extensible_tag = 0xFFFE;
    Bytes format;
    uint16_t block = channels;  // G.711: a byte a sample
    // One frame a block for G.711; the IMA case overrides both this and block.
    uint16_t block_frames = 1;
    switch (codec) {
    case WaveCodec::alaw:
        format = wavtest::fmt(alaw_tag, channels, rate, block, 8);
        // cbSize of 0: no codec fields follow the 16-byte record.
        put16(format, 0);
        break;
    case WaveCodec::ima_adpcm:
        // A 4-byte header and one group of eight codes a channel: 9 frames.
        block = static_cast<uint16_t>(8 * channels);
        // For 3 channels the block is 24 bytes: 4 header bytes and 4 code bytes (eight 4-bit
        // codes) a channel.
        block_frames = 9;
        format = wavtest::fmt(ima_tag, channels, rate, block, 4);
        // cbSize 2, then the frames per block.
        put16(format, 2);
        put16(format, block_frames);
        break;
    case WaveCodec::extensible_mulaw:
        format = wavtest::fmt(extensible_tag, channels, rate, block, 8);
        // cbSize 22: 2 bytes of valid bits, a 4-byte channel mask and the 16-byte sub-format
        // identifier, which begins with the mu-law tag.
        put16(format, 22);
        put16(format, 8);  // valid bits
        put32(format, 0);  // channel mask
        put16(format, mulaw_tag);
        format.insert(format.end(), std::begin(kSubformatTail), std::end(kSubformatTail));
        break;
    }
    // For IMA the "fact" states 2 * 9 = 18 frames; for G.711 it states 2 frames, with "data"
    // holding 2 * channels zero bytes.
    return wavtest::riff({wavtest::chunk("fmt ", format),
                          wavtest::chunk("fact", wavtest::u32_data(kBlocks * block_frames)),
                          wavtest::chunk("data", Bytes(kBlocks * block, 0))});
}

int16_t aiff_sample(uint32_t frame, uint32_t channel) {
    // frame % 16000 bounds the value: for the two channels aiff_stating uses, it runs from 1 up to
    // 1 + 15999 * 2 + 1 = 32000, within int16_t and never 0.
    return static_cast<int16_t>(1 + (frame % 16000) * 2 + channel);
}

Bytes aiff_stating(uint32_t stated_frames, uint32_t held_frames, std::optional<AiffLoop> loop) {
    constexpr uint16_t channels = 2;
    std::vector<int64_t> samples;
    // Samples interleave frame by frame: frame 0 channel 0, frame 0 channel 1, then frame 1.
    for (uint32_t frame = 0; frame < held_frames; ++frame) {
        for (uint32_t channel = 0; channel < channels; ++channel)
            samples.push_back(aiff_sample(frame, channel));
    }
    // COMM states stated_frames whatever held_frames is, so the header and the sample data may
    // disagree.
    std::vector<Bytes> chunks = {comm_chunk(channels, stated_frames, 16, 44100.0)};
    if (loop) {
        constexpr uint16_t forward = 1;
        constexpr uint16_t begin_id = 1;
        constexpr uint16_t end_id = 2;
        // INST names the loop by marker ids; the MARK chunk gives ids 1 and 2 the loop's begin and
        // end frames, with empty names.
        chunks.push_back(inst_chunk(forward, begin_id, end_id));
        chunks.push_back(mark_chunk({{begin_id, loop->begin, ""}, {end_id, loop->end, ""}}));
    }
    chunks.push_back(ssnd_chunk(be_samples(samples, 2)));
    return form(chunks);
}

Bytes info_item(const char id[4], uint32_t stated_size, const std::string &text) {
    Bytes out(id, id + 4);
    // The stated size is written as given, not the text's length, so an item can claim more or
    // fewer bytes than it holds.
    put32(out, stated_size);
    out.insert(out.end(), text.begin(), text.end());
    // The pad follows the real text size, not the stated one.
    if (text.size() % 2 != 0) out.push_back(0);
    return out;
}

Bytes wave_with_info(const Bytes &items, const Bytes &behind) {
    // fmt: tag 1, mono, 8000 Hz, 2-byte blocks, 16 bits. behind is spliced in raw, so it must
    // already be whole chunks; the LIST size comes from the real items.
    return wavtest::riff({wavtest::chunk("fmt ", wavtest::fmt(1, 1, 8000, 2, 16)),
                          wavtest::chunk("LIST", wavtest::concat({{'I', 'N', 'F', 'O'}, items})),
                          behind, wavtest::chunk("data", Bytes(200, 0))});
}

}  // namespace hostile
