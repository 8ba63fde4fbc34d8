// Both plug-ins through a file service that falters as a client's may: reads
// that give fewer bytes than asked, one read that fails (with the file left
// where it was, or moved by half of what was asked), one seek that fails.
// Every format decodes to the same bytes as through a service that never
// falters, and ends at the same reading position with the same end answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "aiff_files.h"
#include "memory_fileio.h"
#include "qv_plugin.h"
#include "qv_plugin_loader.h"
#include "wave_files.h"

namespace {

constexpr const char *kPath = "media";
constexpr uint32_t kFrames = 20000;
// Requests in frames, in turn: a decode slice, a stream block, a single
// frame, and one that ends inside a refill.
constexpr uint32_t kRequestFrames[] = {16384, 882, 1, 10000};
// Empty decodes in a row after which a decoder that has not ended stalls.
constexpr int kMaxEmptyDecodes = 4;

const QvPlugin &vqwav() {
    static const QvPlugin plugin = load_qv_plugin(VQWAV_PATH, QvExports::every_one_required);
    return plugin;
}

const QvPlugin &vqaif() {
    static const QvPlugin plugin = load_qv_plugin(VQAIF_PATH, QvExports::absent_ones_null);
    return plugin;
}

struct Format {
    std::string name;
    const QvPlugin *plugin;
    Bytes file;
    // Output bytes to decode from an item that loops for ever; 0: to its end.
    uint64_t looped_bytes = 0;
};

void PrintTo(const Format &f, std::ostream *os) { *os << f.name; }

Bytes random_bytes(size_t count, std::mt19937 &random) {
    Bytes bytes(count);
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

Format wave(const std::string &name, uint16_t tag, uint16_t channels, uint16_t bits,
            std::mt19937 &random) {
    const auto block = static_cast<uint16_t>(channels * bits / 8);
    const Bytes format = wavtest::fmt(tag, channels, 44100, block, bits);
    return {name, &vqwav(),
            wavtest::riff({wavtest::chunk("fmt ", format),
                           wavtest::chunk("data", random_bytes(size_t{kFrames} * block, random))})};
}

// G.711: a byte a sample, a "fact" chunk with the frame count.
Format g711(const std::string &name, uint16_t tag, uint16_t channels, std::mt19937 &random) {
    Bytes format = wavtest::fmt(tag, channels, 8000, channels, 8);
    wavtest::put16(format, 0);
    return {name, &vqwav(),
            wavtest::riff({wavtest::chunk("fmt ", format),
                           wavtest::chunk("fact", wavtest::u32_data(kFrames)),
                           wavtest::chunk("data", random_bytes(size_t{kFrames} * channels, random))})};
}

// Stereo AIFF; with a sustain loop from frame 3000 to 15000 the item loops
// for ever, and the decode takes the item's length and three turns of it.
Format aiff(uint16_t bits, bool looped, std::mt19937 &random) {
    const uint16_t channels = 2;
    const uint32_t out_frame = bits == 8 ? 2 : 4;
    std::vector<::Bytes> chunks = {comm_chunk(channels, kFrames, bits, 44100.0)};
    Format f{"AIFF " + std::to_string(bits) + (looped ? ", sustain loop" : ""), &vqaif(), {}};
    if (looped) {
        chunks.push_back(inst_chunk(1, 1, 2));
        chunks.push_back(mark_chunk({{1, 3000, "begin"}, {2, 15000, "end"}}));
        f.looped_bytes = uint64_t{kFrames + 3 * 12000} * out_frame;
    }
    chunks.push_back(ssnd_chunk(random_bytes(size_t{kFrames} * channels * bits / 8, random)));
    f.file = form(chunks);
    return f;
}

std::vector<Format> formats() {
    std::mt19937 random(37);
    std::vector<Format> all = {
        wave("PCM 8 mono", 1, 1, 8, random),
        wave("PCM 8 stereo", 1, 2, 8, random),
        wave("PCM 16 stereo", 1, 2, 16, random),
        wave("PCM 16 mono", 1, 1, 16, random),
        wave("PCM 24 stereo", 1, 2, 24, random),
        wave("PCM 32 mono", 1, 1, 32, random),
        wave("float 32 stereo", 3, 2, 32, random),
        wave("float 64 mono", 3, 1, 64, random),
        {"MS ADPCM stereo", &vqwav(), wavtest::random_ms_adpcm_file(2, 40, random)},
        {"IMA ADPCM mono", &vqwav(), wavtest::random_ima_file(1, 40, random)},
        {"IMA ADPCM stereo", &vqwav(), wavtest::random_ima_file(2, 40, random)},
        g711("A-law stereo", 6, 2, random),
        g711("mu-law mono", 7, 1, random),
    };
    Format prefixed = wave("PCM 16 stereo behind a 128-byte prefix", 1, 2, 16, random);
    prefixed.file.insert(prefixed.file.begin(), 128, 0x55);
    all.push_back(prefixed);
    for (const uint16_t bits : {8, 16, 24, 32}) {
        for (const bool looped : {false, true}) all.push_back(aiff(bits, looped, random));
    }
    return all;
}

struct Outcome {
    bool opened = false;
    Bytes pcm;
    uint64_t position = 0;
    uint32_t ended = 0;
    // What the service was asked: reads in the open, reads and seeks in all.
    int reads_in_open = 0;
    int reads = 0;
    int seeks = 0;
};

// Opens the format through a service made to falter by `falter` and decodes
// it in requests of every size in turn, going on after an empty decode while
// the decoder says it has not ended, as a stream does.
Outcome decode(const Format &f, const std::function<void(MemoryFileIO &)> &falter) {
    MemoryFileIO files;
    files.add_file(kPath, f.file);
    falter(files);
    const QvPlugin &plugin = *f.plugin;
    qv_instance *inst = plugin.open(files.io(), 1, kPath, 0, 0);
    Outcome out;
    out.reads_in_open = files.reads();
    out.opened = inst != nullptr;
    if (inst != nullptr) {
        const auto *info = reinterpret_cast<const qv_info *>(inst);
        const uint32_t frame_bytes = uint32_t{info->channels} * info->bytes_per_sample;
        int empty = 0;
        for (size_t call = 0; empty < kMaxEmptyDecodes; ++call) {
            uint64_t size = uint64_t{kRequestFrames[call % std::size(kRequestFrames)]} * frame_bytes;
            if (f.looped_bytes != 0) {
                if (out.pcm.size() >= f.looped_bytes) break;
                size = std::min<uint64_t>(size, f.looped_bytes - out.pcm.size());
            }
            Bytes piece(size);
            piece.resize(plugin.decode(files.io(), inst, piece.data(), static_cast<uint32_t>(size)));
            out.pcm.insert(out.pcm.end(), piece.begin(), piece.end());
            empty = piece.empty() ? empty + 1 : 0;
            if (piece.empty() && plugin.isend(files.io(), inst) != 0) break;
        }
        out.position = plugin.getpos(files.io(), inst);
        out.ended = plugin.isend(files.io(), inst);
        plugin.close(files.io(), inst);
    }
    out.reads = files.reads();
    out.seeks = files.seeks();
    EXPECT_EQ(files.live_blocks(), 0);
    EXPECT_EQ(files.open_handles(), 0);
    return out;
}

void expect_same(const Outcome &got, const Outcome &steady) {
    ASSERT_TRUE(got.opened);
    EXPECT_EQ(got.pcm.size(), steady.pcm.size());
    EXPECT_TRUE(got.pcm == steady.pcm) << "the output differs";
    EXPECT_EQ(got.position, steady.position);
    EXPECT_EQ(got.ended, steady.ended);
}

class FalteringService : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override {
        steady = decode(GetParam(), [](MemoryFileIO &) {});
        ASSERT_TRUE(steady.opened);
        const uint64_t wanted = GetParam().looped_bytes;
        if (wanted != 0) {
            ASSERT_EQ(steady.pcm.size(), wanted);
            ASSERT_EQ(steady.ended, 0u);
        } else {
            ASSERT_EQ(steady.ended, 1u);
        }
    }
    Outcome steady;
};

// Reads that give fewer bytes than asked are asked again for the rest.
TEST_P(FalteringService, ShortCountsGiveTheSameOutput) {
    const struct {
        const char *name;
        std::function<void(MemoryFileIO &)> falter;
    } modes[] = {
        {"reads of at most 4 KiB", [](MemoryFileIO &files) { files.cap_reads(4096); }},
        {"reads of 1 byte", [](MemoryFileIO &files) { files.cap_reads(1); }},
        {"random counts", [](MemoryFileIO &files) { files.randomize_read_counts(1); }},
        {"other random counts", [](MemoryFileIO &files) { files.randomize_read_counts(2); }},
    };
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.name);
        expect_same(decode(GetParam(), mode.falter), steady);
    }
}

// Each read in turn fails once, leaving the file where it was or moved by
// half of what it was asked. One in the open fails the open; one after it
// costs nothing: the next decode reads the same bytes again from where they
// lie.
TEST_P(FalteringService, OneFailingReadCostsNothing) {
    using FailedRead = MemoryFileIO::FailedRead;
    for (const FailedRead how : {FailedRead::file_stays, FailedRead::file_moves_half}) {
        for (int n = 0; n < steady.reads; ++n) {
            SCOPED_TRACE(testing::Message() << "read " << n << " of " << steady.reads << " fails"
                                            << (how == FailedRead::file_stays ? "" : ", moving the file"));
            const Outcome got = decode(GetParam(), [&](MemoryFileIO &files) { files.fail_read(n, how); });
            if (n < steady.reads_in_open) {
                EXPECT_FALSE(got.opened);
            } else {
                expect_same(got, steady);
            }
        }
    }
}

// Each seek in turn fails once: the read that needed it seeks again, and no
// byte is taken from where the file happened to stand. Only the first, which
// learns the file's size, fails the open.
TEST_P(FalteringService, OneFailingSeekCostsNothing) {
    for (int n = 0; n < steady.seeks; ++n) {
        SCOPED_TRACE(testing::Message() << "seek " << n << " of " << steady.seeks << " fails");
        const Outcome got = decode(GetParam(), [&](MemoryFileIO &files) { files.fail_seek(n); });
        if (n == 0) {
            EXPECT_FALSE(got.opened);
        } else {
            expect_same(got, steady);
        }
    }
}

struct FormatName {
    std::string operator()(const testing::TestParamInfo<Format> &param) const {
        std::string name;
        for (const char c : param.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    }
};

INSTANTIATE_TEST_SUITE_P(EveryFormat, FalteringService, testing::ValuesIn(formats()), FormatName());

}  // namespace
