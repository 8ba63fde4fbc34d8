#include "wave_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace wavtest {

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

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
    const auto block = static_cast<uint16_t>(channels * bits / 8);
    return riff({chunk("fmt ", fmt(1, channels, rate, block, bits)), chunk("data", data)});
}

Bytes s16_bytes(const std::vector<int16_t> &samples) {
    Bytes bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<int16_t> s16_samples(const Bytes &bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

const QvPlugin &vqwav() {
    static const QvPlugin plugin = load_qv_plugin(VQWAV_PATH, QvExports::every_one_required);
    return plugin;
}

WaveSession::WaveSession(const Bytes &file, uint32_t pcm_index) {
    files_.add_file("test.wav", file);
    inst_ = vqwav().open(io(), 1, "test.wav", pcm_index, 0);
}

WaveSession::~WaveSession() {
    vqwav().close(io(), inst_);
    EXPECT_EQ(files_.live_blocks(), 0) << "blocks not freed";
    EXPECT_EQ(files_.open_handles(), 0) << "files not closed";
}

Bytes WaveSession::decode(uint32_t size) {
    Bytes bytes(size);
    const uint32_t written = vqwav().decode(io(), inst_, bytes.data(), size);
    EXPECT_LE(written, size);
    bytes.resize(written);
    return bytes;
}

Bytes WaveSession::decode_all(uint32_t piece, size_t limit) {
    Bytes all;
    for (;;) {
        const Bytes bytes = decode(piece);
        if (bytes.empty()) break;
        all.insert(all.end(), bytes.begin(), bytes.end());
        if (all.size() > limit) {
            ADD_FAILURE() << "decoding does not end";
            break;
        }
    }
    return all;
}

}  // namespace wavtest
