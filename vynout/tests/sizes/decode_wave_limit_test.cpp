// Decoding to a file past what a RIFF file can state (its RIFF size field
// holds 32 bits and counts 36 header bytes, the data and its pad byte): such
// a decode fails before anything is written. The client's output only counts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "size_client.h"
#include "sparse_media.h"
#include "test_media.h"

namespace {

uint32_t g_length_ms = 0;
std::vector<std::pair<uint32_t, uint32_t>> g_progress;

uint32_t VYN_STDCALL length_ms(void *) { return g_length_ms; }

// Cancels at the first call: a decode that starts shows its sizes, then ends.
int32_t VYN_STDCALL cancel_at_first(void *, uint32_t done, uint32_t total) {
    g_progress.emplace_back(done, total);
    return 1;
}

uint32_t le32(const std::vector<uint8_t> &bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

class DecodeWaveLimit : public ::testing::Test {
protected:
    void SetUp() override {
        g_length_ms = 0;
        g_progress.clear();
    }
    void TearDown() override {
        EXPECT_EQ(client.live_blocks(), 1u);  // only the instance itself
        client.destroy();
        EXPECT_EQ(client.live_blocks(), 0u);
    }
    uint32_t decode(const std::string &media, const std::string &plugin, vyn_lengthproc length) {
        return client.api().decode_to_wave(client.inst(), media.c_str(), plugin.c_str(), 0, 0, 0,
                                           "out.wav", length, cancel_at_first);
    }
    void expect_nothing_written(const char *name) {
        EXPECT_EQ(client.write_opens, 0) << name;
        EXPECT_EQ(client.bytes_written, 0u) << name;
        EXPECT_TRUE(g_progress.empty()) << name;
    }

    SizeClient client;
};

// 1.5 G frames of µ-law stereo, 3 GiB in the file, would be 6 GiB of 16-bit
// output.
TEST_F(DecodeWaveLimit, SixGiBOfOutputFromMuLawFailsBeforeWriting) {
    constexpr uint32_t kFrames = 0x60000000;
    const Bytes header = wave_header(7, 2, 8000, 2, 8, 2 * kFrames, kFrames);
    SparseFile media(header.size() + 2 * uint64_t{kFrames});
    ASSERT_TRUE(media.ok());
    ASSERT_TRUE(media.write(0, header));
    EXPECT_EQ(decode(media.path(), VQWAV_PATH, nullptr), 1u);
    expect_nothing_written("µ-law");
}

struct LimitCase {
    const char *name;
    TestMedia media;
    uint32_t length_ms;  // answered by the length callback when the media reports none
    uint32_t data_bytes;  // of a decode that may start; 0: refused
};

TestMedia unreported(uint32_t channels, uint32_t bytes_per_sample) {
    TestMedia m = media_format(channels, bytes_per_sample, 8000, uint64_t{1} << 40);
    m.report_length = false;
    return m;
}

// Lengths from the decoder and from the length callback (worked in 64 bits)
// at either side of the limit.
TEST_F(DecodeWaveLimit, RefusesWhatTheRiffSizeCannotState) {
    const LimitCase cases[] = {
        // 2,147,483,640 frames of 4 bytes: the RIFF size would wrap to 4
        {"268,435,455 ms at 8 kHz", unreported(2, 2), 268435455, 0},
        // 2^30 frames of 4 bytes: the data size would wrap to 0
        {"134,217,728 ms at 8 kHz", unreported(2, 2), 134217728, 0},
        // more frames than a length holds
        {"4,294,967,295 ms at 8 kHz", unreported(1, 1), 0xFFFFFFFF, 0},
        {"536,870,907 ms of 8-bit mono", unreported(1, 1), 536870907, 4294967256u},
        {"largest data", media_format(1, 1, 8000, 4294967258u), 0, 4294967258u},
        {"largest odd data, with its pad byte", media_format(1, 1, 8000, 4294967257u), 0,
         4294967257u},
        {"odd data whose pad byte does not fit", media_format(1, 1, 8000, 4294967259u), 0, 0},
        {"largest stereo data", media_format(2, 2, 8000, 1073741814u), 0, 4294967256u},
        {"one stereo frame more", media_format(2, 2, 8000, 1073741815u), 0, 0},
    };
    SparseFile folder(0);
    ASSERT_TRUE(folder.ok());
    const std::string media = folder.beside("item.test");
    for (const LimitCase &c : cases) {
        SetUp();
        client.write_opens = 0;
        client.bytes_written = 0;
        client.headers.clear();
        ASSERT_TRUE(write_test_media(media, c.media));
        g_length_ms = c.length_ms;
        EXPECT_EQ(decode(media, test_plugin_path(), length_ms), 1u) << c.name;
        if (c.data_bytes == 0) {
            expect_nothing_written(c.name);
            continue;
        }
        // Started: the header states the whole decode, and so does the
        // progress total.
        ASSERT_FALSE(client.headers.empty()) << c.name;
        const std::vector<uint8_t> &first = client.headers.front();
        ASSERT_EQ(first.size(), 44u) << c.name;
        EXPECT_EQ(le32(first, 40), c.data_bytes) << c.name;
        EXPECT_EQ(le32(first, 4), c.data_bytes + (c.data_bytes & 1) + 36) << c.name;
        const std::vector<std::pair<uint32_t, uint32_t>> progress = {{65536, c.data_bytes}};
        EXPECT_EQ(g_progress, progress) << c.name;
    }
}

}  // namespace
