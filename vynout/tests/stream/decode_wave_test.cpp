#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "aiff_files.h"
#include "test_client.h"
#include "wave_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kPlugin = test_plugin_path();

void append_u32(Bytes &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void append_u16(Bytes &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void append_text(Bytes &out, const char *four) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(four[i]));
}

// The file expected for the given PCM: header, data and the pad byte after
// odd data, which the RIFF size counts.
Bytes wave_file(const TestMedia &m, const Bytes &data) {
    const uint32_t align = m.channels * m.bytes_per_sample;
    const auto size = static_cast<uint32_t>(data.size());
    Bytes out;
    append_text(out, "RIFF");
    append_u32(out, 36 + size + size % 2);
    append_text(out, "WAVE");
    append_text(out, "fmt ");
    append_u32(out, 16);
    append_u16(out, 1);
    append_u16(out, m.channels);
    append_u32(out, m.rate);
    append_u32(out, m.rate * align);
    append_u16(out, align);
    append_u16(out, m.bytes_per_sample * 8);
    append_text(out, "data");
    append_u32(out, size);
    out.insert(out.end(), data.begin(), data.end());
    if (size % 2 != 0) out.push_back(0);
    return out;
}

std::vector<std::pair<uint32_t, uint32_t>> g_progress;
size_t g_cancel_at = SIZE_MAX;  // 1-based call that answers "cancel"
uint32_t g_length_ms = 0;
void *g_user_seen = nullptr;

int32_t VYN_STDCALL progress(void *user, uint32_t done, uint32_t total) {
    g_user_seen = user;
    g_progress.emplace_back(done, total);
    return g_progress.size() >= g_cancel_at ? 1 : 0;
}

uint32_t VYN_STDCALL length_ms(void *user) {
    g_user_seen = user;
    return g_length_ms;
}

class DecodeToWave : public ::testing::Test {
protected:
    void SetUp() override {
        g_progress.clear();
        g_cancel_at = SIZE_MAX;
        g_length_ms = 0;
        g_user_seen = nullptr;
    }

    // Decodes with the progress callback; every block must be back afterwards.
    uint32_t decode(const TestMedia &media, uint32_t loop = 1, vyn_lengthproc length = nullptr,
                    const std::string &plugin = kPlugin) {
        const std::string file = folder.media(media);
        const uint32_t result = client.api().decode_to_wave(
            client.inst(), file.c_str(), plugin.c_str(), 0, 0, loop, output.c_str(), length,
            progress);
        EXPECT_EQ(client.live_blocks(), 1u);  // only the instance itself
        return result;
    }

    TestClient client;
    TempFolder folder;
    const std::string output = folder.file("out.wav");
};

TEST_F(DecodeToWave, HeaderAndDataByteForByte) {
    const TestMedia cases[] = {
        media_format(2, 2, 44100, 4410),
        media_format(1, 1, 8000, 101),  // odd data: pad byte, 146 bytes in all
        media_format(2, 1, 22050, 1000),
        media_format(1, 2, 100, 7),
        media_format(2, 2, 100000, 70000),  // five slices
    };
    for (const TestMedia &m : cases) {
        SetUp();
        ASSERT_EQ(decode(m), 0u) << m.channels << "ch " << m.rate;
        EXPECT_EQ(read_file(output), wave_file(m, test_pcm(m, 0, m.frames)))
            << m.channels << "ch " << m.bytes_per_sample << "B " << m.rate;
        EXPECT_EQ(g_user_seen, &client);
    }
}

TEST_F(DecodeToWave, OddDataGetsCountedPadByte) {
    ASSERT_EQ(decode(media_format(1, 1, 8000, 101)), 0u);
    const Bytes file = read_file(output);
    ASSERT_EQ(file.size(), 146u);
    EXPECT_EQ(file[4] | file[5] << 8, 138);
    EXPECT_EQ(file.back(), 0);
}

// The loop flag reaches the decoder: with it, the stored loop repeats until
// the item's length is filled.
TEST_F(DecodeToWave, LoopFlagFillsLengthWithRepetitions) {
    TestMedia m = media_format(2, 2, 44100, 100);
    m.loop_begin = 20;
    m.loop_end = 50;
    ASSERT_EQ(decode(m, 1), 0u);
    Bytes looped = test_pcm(m, 0, 50);
    for (const Bytes &part : {test_pcm(m, 20, 30), test_pcm(m, 20, 20)})
        looped.insert(looped.end(), part.begin(), part.end());
    EXPECT_EQ(read_file(output), wave_file(m, looped));

    ASSERT_EQ(decode(m, 0), 0u);
    EXPECT_EQ(read_file(output), wave_file(m, test_pcm(m, 0, 100)));
}

// 1500 ms at 44100 Hz: 66150 frames, 264600 bytes in four full slices and one
// of 2456 bytes.
TEST_F(DecodeToWave, LengthCallbackAndProgressCalls) {
    TestMedia m = media_format(2, 2, 44100, 100000);
    m.report_length = false;
    g_length_ms = 1500;
    ASSERT_EQ(decode(m, 1, length_ms), 0u);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {65536, 264600}, {131072, 264600}, {196608, 264600}, {262144, 264600}, {264600, 264600}};
    EXPECT_EQ(g_progress, expected);
    TestMedia written = m;
    written.frames = 66150;
    EXPECT_EQ(read_file(output), wave_file(written, test_pcm(m, 0, 66150)));
}

TEST_F(DecodeToWave, NoLengthCreatesNoFile) {
    TestMedia m = media_format(2, 2, 44100, 1000);
    m.report_length = false;
    g_length_ms = 0;
    EXPECT_EQ(decode(m, 1, length_ms), 1u);
    EXPECT_EQ(decode(m, 1, nullptr), 1u);
    EXPECT_FALSE(std::filesystem::exists(output));
}

// The format is tested before the output file is opened: a refused format
// leaves an existing file exactly as it was.
TEST_F(DecodeToWave, FormatBoundsAndExistingFileKept) {
    struct Case {
        TestMedia media;
        uint32_t result;
    };
    const Case cases[] = {
        {media_format(3, 2, 44100, 10), 1}, {media_format(2, 3, 44100, 10), 1},
        {media_format(0, 2, 44100, 10), 1}, {media_format(1, 1, 99, 10), 1},
        {media_format(1, 1, 100001, 10), 1}, {media_format(1, 1, 100, 10), 0},
        {media_format(1, 1, 100000, 10), 0},
    };
    const Bytes precious = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};
    for (const Case &c : cases) {
        {
            std::ofstream existing(output, std::ios::binary | std::ios::trunc);
            existing.write(reinterpret_cast<const char *>(precious.data()), precious.size());
        }
        const uint32_t result = decode(c.media);
        const std::string label = std::to_string(c.media.channels) + "ch " +
                                  std::to_string(c.media.bytes_per_sample) + "B " +
                                  std::to_string(c.media.rate) + "Hz";
        EXPECT_EQ(result, c.result) << label;
        if (c.result == 1)
            EXPECT_EQ(read_file(output), precious) << label;
        else
            EXPECT_EQ(read_file(output), wave_file(c.media, test_pcm(c.media, 0, 10))) << label;
    }
}

// An output that names the input file, however spelled, is refused before
// it is opened, so the input is never truncated.
TEST_F(DecodeToWave, OutputNamingTheInputLeavesItUntouched) {
    const TestMedia m = media_format(2, 2, 44100, 100);
    const std::string input = folder.media(m, "item.test");
    const Bytes before = read_file(input);
    ASSERT_FALSE(before.empty());
    std::filesystem::create_directory(folder.file("sub"));
    std::filesystem::create_symlink(input, folder.file("link.wav"));
    std::filesystem::create_hard_link(input, folder.file("hard.wav"));
    for (const std::string &target :
         {input, folder.file("./item.test"), folder.file("sub/../item.test"),
          folder.file("link.wav"), folder.file("hard.wav")}) {
        EXPECT_EQ(client.api().decode_to_wave(client.inst(), input.c_str(), kPlugin.c_str(), 0, 0,
                                              1, target.c_str(), nullptr, progress),
                  1u)
            << target;
        EXPECT_EQ(read_file(input), before) << target;
        EXPECT_TRUE(g_progress.empty()) << target;
    }
    EXPECT_EQ(client.live_blocks(), 1u);
}

TEST_F(DecodeToWave, PluginAndMediaFailuresCreateNoFile) {
    const TestMedia m = media_format(2, 2, 44100, 100);
    for (const std::string &plugin :
         {std::string("/nonexistent/plugin.so"), test_plugin_path("testplugin_noclose"),
          test_plugin_path("testplugin_bare"), test_plugin_path("testplugin_newer")}) {
        EXPECT_EQ(decode(m, 1, nullptr, plugin), 1u) << plugin;
        EXPECT_FALSE(std::filesystem::exists(output)) << plugin;
    }
    // The media file cannot be opened by the decoder.
    EXPECT_EQ(client.api().decode_to_wave(client.inst(), folder.file("missing").c_str(),
                                          kPlugin.c_str(), 0, 0, 1, output.c_str(), nullptr,
                                          nullptr),
              1u);
    EXPECT_EQ(client.api().decode_to_wave(nullptr, folder.file("missing").c_str(),
                                          kPlugin.c_str(), 0, 0, 1, output.c_str(), nullptr,
                                          nullptr),
              1u);
    EXPECT_FALSE(std::filesystem::exists(output));
    // A decoder without qv_isend still decodes to a file.
    EXPECT_EQ(decode(m, 1, nullptr, test_plugin_path("testplugin_noisend")), 0u);
}

// After a cancel or a short decoder, the file left behind is a valid WAVE
// file whose header claims exactly the data it holds.
TEST_F(DecodeToWave, StoppedEarlyLeavesShorterValidFile) {
    struct Case {
        const char *name;
        TestMedia media;
        size_t cancel_at;
        uint64_t frames_kept;
        size_t progress_calls;
    };
    TestMedia short_stereo = media_format(2, 2, 44100, 1000);
    short_stereo.deliver = 600;
    TestMedia short_odd = media_format(1, 1, 8000, 1000);
    short_odd.deliver = 601;
    const Case cases[] = {
        {"cancel at first slice", media_format(2, 2, 44100, 20000), 1, 16384, 1},
        {"cancel at last slice", media_format(2, 2, 44100, 20000), 2, 20000, 2},
        {"cancel of odd data", media_format(1, 1, 8000, 101), 1, 101, 1},
        {"short decoder", short_stereo, SIZE_MAX, 600, 1},
        {"short odd decoder", short_odd, SIZE_MAX, 601, 1},
    };
    for (const Case &c : cases) {
        SetUp();
        g_cancel_at = c.cancel_at;
        EXPECT_EQ(decode(c.media), 1u) << c.name;
        EXPECT_EQ(g_progress.size(), c.progress_calls) << c.name;
        EXPECT_EQ(read_file(output), wave_file(c.media, test_pcm(c.media, 0, c.frames_kept)))
            << c.name;
    }
}

// Short writes of the client's file: the header is set to the data that did
// reach the file.
TEST_F(DecodeToWave, ShortWritesLeaveShorterValidFile) {
    const TestMedia m = media_format(2, 2, 44100, 20000);
    int writes = 0;
    // Header, first slice, then only 1000 bytes of the second slice.
    client.write_limit = [&writes](uint64_t size) -> uint64_t {
        return ++writes == 3 ? 1000 : size;
    };
    EXPECT_EQ(decode(m), 1u);
    EXPECT_EQ(read_file(output), wave_file(m, test_pcm(m, 0, 16384 + 250)));

    // The header write itself fails: an empty but valid file is left.
    writes = 0;
    g_progress.clear();
    client.write_limit = [&writes](uint64_t size) -> uint64_t { return ++writes == 1 ? 0 : size; };
    EXPECT_EQ(decode(m), 1u);
    EXPECT_EQ(read_file(output), wave_file(m, {}));
    EXPECT_TRUE(g_progress.empty());
}

// A client whose reads give at most 4 KiB, or one byte, at a time: the
// shipped plug-ins still deliver every frame, and the file written is the
// one written when every read gives all it was asked.
TEST_F(DecodeToWave, ReadsCutShortByTheClientWriteTheSameFile) {
    constexpr uint32_t kFrames = 22050;  // two slices of 16-bit stereo
    Bytes wave_data;
    std::vector<int64_t> aiff_samples;
    for (uint32_t i = 0; i < 2 * kFrames; ++i) {
        wavtest::put16(wave_data, static_cast<uint16_t>(i * 37));
        aiff_samples.push_back(static_cast<int32_t>(i * 7919));
    }
    struct Item {
        const char *name;
        Bytes file;
        const char *plugin;
    };
    const Item items[] = {
        {"16-bit stereo WAVE", wavtest::pcm_file(2, 16, 44100, wave_data), VQWAV_PATH},
        {"24-bit stereo AIFF",
         form({comm_chunk(2, kFrames, 24, 44100.0), ssnd_chunk(be_samples(aiff_samples, 3))}),
         VQAIF_PATH},
    };
    for (const Item &item : items) {
        SCOPED_TRACE(item.name);
        const std::string input = folder.file("item");
        soxtest::write_file(input, item.file);
        auto decode_item = [&] {
            return client.api().decode_to_wave(client.inst(), input.c_str(), item.plugin, 0, 0, 1,
                                               output.c_str(), nullptr, nullptr);
        };
        client.read_cap = 0;
        ASSERT_EQ(decode_item(), 0u);
        const Bytes whole = read_file(output);
        ASSERT_EQ(whole.size(), 44u + kFrames * 4);
        for (const uint64_t cap : {4096u, 1u}) {
            client.read_cap = cap;
            EXPECT_EQ(decode_item(), 0u) << "reads of at most " << cap << " bytes";
            EXPECT_TRUE(read_file(output) == whole) << "reads of at most " << cap << " bytes";
        }
        client.read_cap = 0;
    }
}

}  // namespace
