// Sample data past 2 GiB and near 4 GiB, read by the real plug-ins through
// the library's default file callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "instance.h"
#include "qv_plugin_loader.h"
#include "size_client.h"
#include "sparse_media.h"

namespace {

constexpr uint64_t k2G = uint64_t{1} << 31;
constexpr uint32_t kPatchFrames = 1000;
constexpr uint32_t kChannels = 2;

// The sample a test writes for a frame and channel: never above 0, so that
// float data states it exactly.
int16_t sample_of(uint64_t frame, uint32_t channel) {
    const auto mixed = static_cast<uint32_t>((frame * 2654435761u) >> 7) ^ (channel * 0x3A5u);
    return static_cast<int16_t>(-static_cast<int32_t>(mixed % 32769));
}

void s16le(int16_t s, uint8_t *out) {
    out[0] = static_cast<uint8_t>(s);
    out[1] = static_cast<uint8_t>(s >> 8);
}
void s24le(int16_t s, uint8_t *out) {
    out[0] = 0x5A;  // below what 16-bit output keeps
    s16le(s, out + 1);
}
void f32le(int16_t s, uint8_t *out) {
    const float x = static_cast<float>(s) / 32768.0f;
    std::memcpy(out, &x, 4);
}
void s16be(int16_t s, uint8_t *out) {
    out[0] = static_cast<uint8_t>(s >> 8);
    out[1] = static_cast<uint8_t>(s);
}

struct LargeCase {
    const char *name;
    const char *plugin;
    uint32_t block;  // bytes of a stereo frame in the file
    Bytes (*header)(uint32_t data_bytes);
    void (*encode)(int16_t sample, uint8_t *out);
};

const LargeCase kCases[] = {
    {"16-bit WAVE", VQWAV_PATH, 4,
     [](uint32_t data) { return wave_header(1, kChannels, 44100, 4, 16, data); }, s16le},
    {"24-bit WAVE", VQWAV_PATH, 6,
     [](uint32_t data) { return wave_header(1, kChannels, 44100, 6, 24, data); }, s24le},
    {"float WAVE", VQWAV_PATH, 8,
     [](uint32_t data) { return wave_header(3, kChannels, 44100, 8, 32, data); }, f32le},
    {"16-bit AIFF", VQAIF_PATH, 4,
     [](uint32_t data) { return aiff_header(kChannels, data / 4, 16, data); }, s16be},
};

// Frames [first, first + count) as the file holds them.
Bytes encoded(const LargeCase &c, uint64_t first, uint32_t count) {
    Bytes out(uint64_t{count} * c.block);
    const uint32_t sample_bytes = c.block / kChannels;
    for (uint32_t f = 0; f < count; ++f)
        for (uint32_t ch = 0; ch < kChannels; ++ch)
            c.encode(sample_of(first + f, ch), &out[f * c.block + ch * sample_bytes]);
    return out;
}

// The same frames as the decoder delivers them: 16-bit little-endian.
Bytes delivered(uint64_t first, uint32_t count) {
    Bytes out(uint64_t{count} * kChannels * 2);
    for (uint32_t f = 0; f < count; ++f)
        for (uint32_t ch = 0; ch < kChannels; ++ch)
            s16le(sample_of(first + f, ch), &out[(f * kChannels + ch) * 2]);
    return out;
}

// Files of 4 GiB whose data fills all that 32-bit offsets reach, with known
// frames around the 2 GiB mark and at the very end: the open reads a handful
// of headers (it steps over the data in one seek), and both places decode
// exactly. Decoding goes through the plain defaults; the open also through a
// client that counts its calls to them.
TEST(LargeFiles, DecodeExactlyPast2GiBThroughTheDefaultCallbacks) {
    for (const LargeCase &c : kCases) {
        SCOPED_TRACE(c.name);
        const uint64_t header_bytes = c.header(0).size();
        const auto data_bytes = static_cast<uint32_t>((UINT32_MAX - header_bytes) / c.block * c.block);
        const uint32_t frames = data_bytes / c.block;
        SparseFile file(header_bytes + data_bytes);
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file.write(0, c.header(data_bytes)));
        const uint64_t patches[] = {(k2G - header_bytes) / c.block - kPatchFrames / 2,
                                    frames - kPatchFrames};
        for (const uint64_t first : patches)
            ASSERT_TRUE(file.write(header_bytes + first * c.block, encoded(c, first, kPatchFrames)));
        const QvPlugin plugin = load_qv_plugin(c.plugin, QvExports::absent_ones_null);

        {
            SizeClient counted;
            counted.read_limit = 1000;
            qv_fileio *io = &counted.inst()->fileio;
            qv_instance *decoder = plugin.open(io, 0, file.path().c_str(), 0, 0);
            ASSERT_NE(decoder, nullptr);
            EXPECT_LE(counted.reads, 12);
            EXPECT_LE(counted.seeks, 12);
            const qv_info info = *reinterpret_cast<const qv_info *>(decoder);
            EXPECT_EQ(info.length, frames);
            EXPECT_EQ(info.channels, kChannels);
            EXPECT_EQ(info.bytes_per_sample, 2);
            plugin.close(io, decoder);
        }

        vyn_instance *defaults = vyn_const(nullptr, nullptr, nullptr);
        ASSERT_NE(defaults, nullptr);
        qv_fileio *io = &defaults->fileio;
        for (const uint64_t first : patches) {
            SCOPED_TRACE(first);
            qv_instance *decoder = plugin.open(io, 0, file.path().c_str(), 0, 0);
            ASSERT_NE(decoder, nullptr);
            EXPECT_EQ(plugin.setpos(io, decoder, first), qv_status_done);
            EXPECT_EQ(plugin.getpos(io, decoder), first);
            Bytes pcm(uint64_t{kPatchFrames} * kChannels * 2);
            EXPECT_EQ(plugin.decode(io, decoder, pcm.data(), static_cast<uint32_t>(pcm.size())),
                      pcm.size());
            const Bytes expected = delivered(first, kPatchFrames);
            const auto wrong = std::mismatch(pcm.begin(), pcm.end(), expected.begin()).first;
            EXPECT_TRUE(wrong == pcm.end()) << "first wrong frame "
                                        << first + (wrong - pcm.begin()) / (kChannels * 2);
            if (first + kPatchFrames == frames) {
                EXPECT_EQ(plugin.decode(io, decoder, pcm.data(), 4), 0u);
                EXPECT_EQ(plugin.isend(io, decoder), 1u);
            }
            plugin.close(io, decoder);
        }
        vyn_api_of(defaults)->destroy(defaults);
    }
}

}  // namespace
