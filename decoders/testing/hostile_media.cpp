#include "hostile_media.h"

#include <iterator>
#include <utility>

namespace hostile {
namespace {

constexpr uint32_t kBlocks = 2;

void put16le(Bytes &out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32le(Bytes &out, uint32_t value) {
    put16le(out, value & 0xFFFF);
    put16le(out, value >> 16);
}

void put16be(Bytes &out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void put32be(Bytes &out, uint32_t value) {
    put16be(out, value >> 16);
    put16be(out, value & 0xFFFF);
}

void append(Bytes &out, const Bytes &more) { out.insert(out.end(), more.begin(), more.end()); }

enum class Order : uint8_t { little, big };

// Id, size, data, and a pad byte after data of odd size.
Bytes chunk(const char id[4], const Bytes &data, Order order) {
    Bytes out(id, id + 4);
    const auto size = static_cast<uint32_t>(data.size());
    order == Order::little ? put32le(out, size) : put32be(out, size);
    append(out, data);
    if (size % 2 != 0) out.push_back(0);
    return out;
}

Bytes riff_wave(const Bytes &chunks) {
    Bytes out = {'R', 'I', 'F', 'F'};
    put32le(out, static_cast<uint32_t>(chunks.size() + 4));
    append(out, {'W', 'A', 'V', 'E'});
    append(out, chunks);
    return out;
}

// The 16 leading bytes of a format record.
Bytes format_record(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t block_align,
                    uint16_t bits) {
    Bytes out;
    put16le(out, tag);
    put16le(out, channels);
    put32le(out, rate);
    put32le(out, rate * block_align);
    put16le(out, block_align);
    put16le(out, bits);
    return out;
}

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
    return "?";
}

Bytes wave_of_channels(WaveCodec codec, uint16_t channels) {
    constexpr uint32_t rate = 8000;
    constexpr uint16_t alaw_tag = 0x0006;
    constexpr uint16_t mulaw_tag = 0x0007;
    constexpr uint16_t ima_tag = 0x0011;
    constexpr uint16_t extensible_tag = 0xFFFE;
    Bytes format;
    uint32_t block = channels;  // G.711: a byte a sample
    uint32_t block_frames = 1;
    switch (codec) {
    case WaveCodec::alaw:
        format = format_record(alaw_tag, channels, rate, block, 8);
        put16le(format, 0);
        break;
    case WaveCodec::ima_adpcm:
        // A 4-byte header and one group of eight codes a channel: 9 frames.
        block = 8u * channels;
        block_frames = 9;
        format = format_record(ima_tag, channels, rate, block, 4);
        put16le(format, 2);
        put16le(format, block_frames);
        break;
    case WaveCodec::extensible_mulaw:
        format = format_record(extensible_tag, channels, rate, block, 8);
        put16le(format, 22);
        put16le(format, 8);  // valid bits
        put32le(format, 0);  // channel mask
        put16le(format, mulaw_tag);
        append(format, Bytes(std::begin(kSubformatTail), std::end(kSubformatTail)));
        break;
    }
    Bytes fact;
    put32le(fact, kBlocks * block_frames);
    Bytes chunks = chunk("fmt ", format, Order::little);
    append(chunks, chunk("fact", fact, Order::little));
    append(chunks, chunk("data", Bytes(kBlocks * block, 0), Order::little));
    return riff_wave(chunks);
}

int16_t aiff_sample(uint32_t frame, uint32_t channel) {
    return static_cast<int16_t>(1 + (frame % 16000) * 2 + channel);
}

Bytes aiff_stating(uint32_t stated_frames, uint32_t held_frames, std::optional<AiffLoop> loop) {
    constexpr uint16_t channels = 2;
    Bytes common;
    put16be(common, channels);
    put32be(common, stated_frames);
    put16be(common, 16);
    // 44100 Hz as an 80-bit extended number: 1.3458... times 2^15.
    append(common, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});
    Bytes chunks = {'A', 'I', 'F', 'F'};
    append(chunks, chunk("COMM", common, Order::big));
    if (loop) {
        constexpr uint16_t begin_id = 1;
        constexpr uint16_t end_id = 2;
        Bytes instrument(8, 0);
        put16be(instrument, 1);  // sustain loop: forward
        put16be(instrument, begin_id);
        put16be(instrument, end_id);
        append(instrument, Bytes(6, 0));
        append(chunks, chunk("INST", instrument, Order::big));
        Bytes markers;
        put16be(markers, 2);
        const std::pair<uint16_t, uint32_t> marks[] = {{begin_id, loop->begin},
                                                        {end_id, loop->end}};
        for (const auto &[id, frame] : marks) {
            put16be(markers, id);
            put32be(markers, frame);
            append(markers, {0, 0});  // an empty name and its pad byte
        }
        append(chunks, chunk("MARK", markers, Order::big));
    }
    Bytes sound(8, 0);  // offset and block size
    for (uint32_t frame = 0; frame < held_frames; ++frame) {
        for (uint32_t channel = 0; channel < channels; ++channel) {
            put16be(sound, static_cast<uint16_t>(aiff_sample(frame, channel)));
        }
    }
    append(chunks, chunk("SSND", sound, Order::big));
    Bytes out = {'F', 'O', 'R', 'M'};
    put32be(out, static_cast<uint32_t>(chunks.size()));
    append(out, chunks);
    return out;
}

Bytes info_item(const char id[4], uint32_t stated_size, const std::string &text) {
    Bytes out(id, id + 4);
    put32le(out, stated_size);
    append(out, Bytes(text.begin(), text.end()));
    if (text.size() % 2 != 0) out.push_back(0);
    return out;
}

Bytes wave_with_info(const Bytes &items, const Bytes &behind) {
    Bytes list = {'I', 'N', 'F', 'O'};
    append(list, items);
    Bytes chunks = chunk("fmt ", format_record(1, 1, 8000, 2, 16), Order::little);
    append(chunks, chunk("LIST", list, Order::little));
    append(chunks, behind);
    append(chunks, chunk("data", Bytes(200, 0), Order::little));
    return riff_wave(chunks);
}

}  // namespace hostile
