#include "wave_files.h"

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

}  // namespace wavtest
