// Broken and hostile files: the open refuses them, or decoding ends, without
// a crash, a hang, a leak or a read outside a buffer (run under the address
// sanitizer with -DVYN_SANITIZE=address,undefined).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "wave_fixture.h"

using namespace wavtest;

namespace {

// What one file gave: whether it opened, and then its format, the bytes the
// first decode to the end delivered and the position it ended at.
struct Outcome {
    bool opened = false;
    qv_info info{};
    uint64_t decoded_bytes = 0;
    uint64_t end_position = 0;
};

// Opens, decodes to the end, moves about, decodes again and walks the texts.
Outcome exercise(const Bytes &file) {
    Outcome outcome;
    {
        WaveSession s(file);
        if (s.is_open()) {
            outcome.opened = true;
            outcome.info = s.info();
            outcome.decoded_bytes = s.decode_all(4099).size();
            EXPECT_EQ(s.isend(), 1u) << "decoding stopped before the end";
            outcome.end_position = s.getpos();
            s.setpos(s.info().length / 2);
            s.setloop(1, 0xFFFFFFFFull);
            s.decode(8192);
            s.setloop(0, 0);
            s.decode_all();
            EXPECT_EQ(s.isend(), 1u);
        }
    }
    MemoryFileIO files;
    files.add_file("t.wav", file);
    vqwav().enumpcmtext(files.io(), "t.wav", 0, 0,
                        [](void *, const char *, const char *, const char *) -> int32_t { return 1; },
                        nullptr);
    EXPECT_EQ(files.live_blocks(), 0);
    EXPECT_EQ(files.open_handles(), 0);
    return outcome;
}

Bytes random_bytes(std::mt19937 &random, size_t size) {
    Bytes bytes(size);
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

Bytes with_u32(Bytes bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

const Bytes pcm16 = fmt(1, 2, 44100, 4, 16);
const Bytes ima_fmt = concat({fmt(0x11, 1, 8000, 256, 4), {2, 0, 0xF9, 0x01}});
const Bytes samples(1024, 0x5A);

// Valid files of each family, the starting points for truncation and mutation.
std::vector<Bytes> valid_files() {
    Bytes ms_fmt = fmt(0x02, 2, 8000, 512, 4);
    put16(ms_fmt, 32);
    put16(ms_fmt, 500);
    put16(ms_fmt, 7);
    for (int16_t v : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232}) {
        put16(ms_fmt, static_cast<uint16_t>(v));
    }
    const Bytes list = chunk("LIST", concat({{'I', 'N', 'F', 'O'}, chunk("INAM", {'a', 'b', 'c'}),
                                             chunk("IART", {'d', 0})}));
    return {
        riff({chunk("fmt ", pcm16), list, chunk("data", samples)}),
        riff({chunk("fmt ", fmt(1, 1, 8000, 3, 24)), chunk("data", Bytes(999, 0x12))}),
        riff({chunk("fmt ", fmt(3, 2, 8000, 16, 64)), chunk("data", samples)}),
        riff({chunk("fmt ", ima_fmt), chunk("fact", u32_data(1010)), chunk("data", Bytes(512, 0x77)), list}),
        riff({chunk("fmt ", ms_fmt), chunk("fact", u32_data(1000)), chunk("data", Bytes(1024, 0x31))}),
        riff({chunk("fmt ", concat({fmt(7, 1, 8000, 1, 8), {0, 0}})), chunk("fact", u32_data(99)),
              chunk("data", Bytes(99, 0xC3))}),
    };
}

}  // namespace

TEST(VqwavBroken, RefusedOrEndedCleanly) {
    std::mt19937 random(8);
    const Bytes good = riff({chunk("fmt ", pcm16), chunk("data", samples)});
    const size_t data_size_at = 12 + 8 + 16 + 4;
    struct Case {
        const char *name;
        Bytes file;
        bool opens;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"random 11 bytes", random_bytes(random, 11), false},
        {"random 128 bytes", random_bytes(random, 128), false},
        {"random 129 bytes", random_bytes(random, 129), false},
        {"random 64 KiB", random_bytes(random, 65536), false},
        {"header only", riff({}), false},
        {"random chunks behind the header", concat({riff({}), random_bytes(random, 4000)}), false},
        {"data larger than the file", with_u32(good, data_size_at, 1025), false},
        // A writer that never came back to the RIFF size field.
        {"data behind the end that the RIFF size states", with_u32(good, 4, 4 + 8 + 16), true},
        {"RIFF size 0", with_u32(good, 4, 0), true},
        {"data of 4 GiB less one", with_u32(good, data_size_at, 0xFFFFFFFF), false},
        {"no channels", riff({chunk("fmt ", fmt(1, 0, 8000, 2, 16)), chunk("data", samples)}), false},
        {"fmt of 15 bytes", riff({chunk("fmt ", Bytes(pcm16.begin(), pcm16.end() - 1)), chunk("data", samples)}),
         false},
        {"huge fmt size", with_u32(good, 16, 0xFFFFFFF0), false},
        {"huge LIST before data",
         riff({chunk("fmt ", pcm16), with_u32(chunk("LIST", {'I', 'N', 'F', 'O'}), 4, 0x7FFFFFF0),
               chunk("data", samples)}),
         false},
        {"huge LIST after data",
         riff({chunk("fmt ", pcm16), chunk("data", samples),
               with_u32(chunk("LIST", {'I', 'N', 'F', 'O'}), 4, 0x7FFFFFF0)}),
         true},
        {"compressed without fact", riff({chunk("fmt ", ima_fmt), chunk("data", samples)}), false},
        {"block align 0", riff({chunk("fmt ", fmt(1, 2, 8000, 0, 16)), chunk("data", samples)}), false},
        {"block align below the frame", riff({chunk("fmt ", fmt(1, 2, 8000, 2, 16)), chunk("data", samples)}),
         false},
        {"float block below the frame", riff({chunk("fmt ", fmt(3, 1, 8000, 4, 64)), chunk("data", samples)}),
         false},
        {"block larger than a refill",
         riff({chunk("fmt ", fmt(1, 2, 8000, 40000, 16)), chunk("data", Bytes(80000, 1))}), false},
        {"compressed block whose output exceeds a refill",
         riff({chunk("fmt ", fmt(0x11, 1, 8000, 32768, 4)), chunk("fact", u32_data(65529)),
               chunk("data", Bytes(32768, 0))}),
         false},
        {"extensible claiming more extra bytes than it has",
         riff({chunk("fmt ", concat({fmt(0xFFFE, 2, 8000, 4, 16), {22, 0}})), chunk("fact", u32_data(4)),
               chunk("data", samples)}),
         false},
        {"MS ADPCM naming 256 pairs",
         riff({chunk("fmt ", concat({fmt(0x02, 1, 8000, 256, 4), {6, 0, 0xF4, 0x01, 0, 1, 0, 1, 0, 0}})),
               chunk("fact", u32_data(4)), chunk("data", samples)}),
         false},
        {"fact of 0 frames", riff({chunk("fmt ", ima_fmt), chunk("fact", u32_data(0)), chunk("data", samples)}),
         true},
        {"odd data at the end without its pad byte",
         [] {
             Bytes b = riff({chunk("fmt ", fmt(1, 1, 8000, 1, 8)), chunk("data", {1, 2, 3})});
             b.pop_back();
             return b;
         }(),
         true},
        {"half a frame of data", riff({chunk("fmt ", pcm16), chunk("data", {1, 2})}), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exercise(c.file).opened, c.opens);
    }
}

// Every valid file cut at every length: a cut before the end of the sample
// data is refused (the data chunk then claims more than the file holds); a
// cut in the chunks behind the data leaves a file that opens.
TEST(VqwavBroken, TruncatedAtEveryLength) {
    const Bytes data_id = {'d', 'a', 't', 'a'};
    for (const Bytes &file : valid_files()) {
        const auto data = std::search(file.begin(), file.end(), data_id.begin(), data_id.end());
        ASSERT_NE(data, file.end());
        const size_t at = static_cast<size_t>(data - file.begin());
        const size_t data_end = at + 8 + (data[4] | data[5] << 8);
        for (size_t length = 0; length < file.size(); ++length) {
            SCOPED_TRACE(length);
            EXPECT_EQ(exercise(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)))
                          .opened,
                      length >= data_end);
        }
    }
}

// The offset of the first sample byte of a valid file.
size_t sample_data_offset(const Bytes &file) {
    const Bytes data_id = {'d', 'a', 't', 'a'};
    return static_cast<size_t>(std::search(file.begin(), file.end(), data_id.begin(), data_id.end()) -
                               file.begin()) +
           8;
}

uint16_t le16_at(const Bytes &b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t le32_at(const Bytes &b, size_t at) { return le16_at(b, at) | uint32_t{le16_at(b, at + 2)} << 16; }

// Random changes to the first bytes of valid files, where every header lies.
// Each mutation is refused, or opens an instance that describes its "fmt "
// (the first chunk of every file here) and whose decode stays within what the
// data can give: for PCM and float exactly the reported length, for a codec
// at most four output bytes per byte of the file. A mutation of sample bytes
// alone opens as the file did.
TEST(VqwavBroken, MutatedHeaders) {
    constexpr size_t fmt_at = 20;
    std::mt19937 random(17);
    int opened = 0;
    int refused = 0;
    for (const Bytes &file : valid_files()) {
        const size_t data_at = sample_data_offset(file);
        const Outcome original = exercise(file);
        ASSERT_TRUE(original.opened);
        for (int round = 0; round < 1500; ++round) {
            Bytes mutated = file;
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < changes; ++i) {
                mutated[random() % std::min<size_t>(mutated.size(), 96)] = static_cast<uint8_t>(random());
            }
            const auto first_change = std::mismatch(file.begin(), file.end(), mutated.begin()).first;
            const bool samples_only = first_change - file.begin() >= static_cast<std::ptrdiff_t>(data_at);
            SCOPED_TRACE(testing::Message() << "file of " << file.size() << " bytes, round " << round);
            const Outcome o = exercise(mutated);
            if (samples_only) {
                ASSERT_TRUE(o.opened);
                EXPECT_EQ(std::memcmp(&o.info, &original.info, sizeof o.info), 0);
            }
            if (!o.opened) {
                ++refused;
                continue;
            }
            ++opened;
            const uint16_t tag = le16_at(mutated, fmt_at);
            const uint16_t channels = le16_at(mutated, fmt_at + 2);
            const bool linear = tag == 1 || tag == 3;
            const bool eight_bit = tag == 1 && le16_at(mutated, fmt_at + 14) == 8;
            EXPECT_EQ(o.info.channels, linear ? std::min<uint16_t>(channels, 2) : channels);
            EXPECT_EQ(o.info.bytes_per_sample, eight_bit ? 1 : 2);
            EXPECT_EQ(o.info.rate, le32_at(mutated, fmt_at + 4));
            EXPECT_EQ(o.info.caps, 0x1F);
            EXPECT_EQ(o.info.version, 1);
            EXPECT_EQ(o.info.loop_end, 0u);
            const uint64_t frame_bytes = uint64_t{o.info.channels} * o.info.bytes_per_sample;
            ASSERT_GT(frame_bytes, 0u);
            EXPECT_EQ(o.decoded_bytes % frame_bytes, 0u);
            if (linear) {
                EXPECT_EQ(o.decoded_bytes, o.info.length * frame_bytes);
            } else {
                EXPECT_LE(o.decoded_bytes, 4 * uint64_t{mutated.size()});
            }
            EXPECT_LE(o.end_position, o.info.length);
        }
    }
    // Both outcomes arise, so neither branch above went unchecked.
    EXPECT_GT(opened, 1000);
    EXPECT_GT(refused, 1000);
}
