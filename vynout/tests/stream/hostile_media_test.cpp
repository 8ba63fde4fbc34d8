// Files whose headers state what a decoder must not take at face value,
// through the library's openers and the shipped plug-ins: a file a decoder
// cannot describe serves no opener, every path delivers the frames the
// decoder reports, and texts come only from their own chunk.
#include <cstring>
#include <fstream>

#include "hostile_media.h"
#include "stepped_stream.h"

namespace {

using hostile::Bytes;

// Which of the library's openers take a file.
struct Openers {
    bool probe;
    bool stream;
    bool decode_with_loops;  // the player's decode: loop points honoured
    bool sound;
    bool decode_without_loops;
    bool operator==(const Openers &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Openers &o) {
    return os << "probe " << o.probe << ", stream " << o.stream << ", decode with loops "
              << o.decode_with_loops << ", sound " << o.sound << ", decode without loops "
              << o.decode_without_loops;
}

Frames stated_frames(uint32_t count) {
    Frames out;
    for (uint32_t frame = 0; frame < count; ++frame) {
        out.push_back({hostile::aiff_sample(frame, 0), hostile::aiff_sample(frame, 1)});
    }
    return out;
}

std::vector<std::string> g_texts;

int32_t VYN_STDCALL collect_text(void *, const char *text, const char *, const char *) {
    g_texts.emplace_back(text);
    return 1;
}

class HostileMedia : public SteppedStreamTest {
protected:
    std::string write(const Bytes &bytes, const std::string &name) {
        const std::string path = folder.file(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    uint32_t decode_to_wave(const std::string &file, const char *plugin, uint32_t loop) {
        return api().decode_to_wave(client.inst(), file.c_str(), plugin, 0, 0, loop,
                                    output.c_str(), nullptr, nullptr);
    }

    // Needs the device open.
    Openers open_everywhere(const std::string &file, const char *plugin) {
        Openers got{};
        vyn_stream *stream = create_stepped();
        qv_info info{};
        got.probe = api().stream_probe(stream, file.c_str(), plugin, 20, 0, 0, &info,
                                       sizeof info) == VYN_OK;
        got.stream = open(stream, file, 20, plugin) == VYN_OK;
        api().stream_destroy(stream);
        vyn_sound *sound = api().sound_load(client.inst(), file.c_str(), plugin, 0, 0);
        got.sound = sound != nullptr;
        if (sound != nullptr) api().sound_release(sound);
        got.decode_with_loops = decode_to_wave(file, plugin, 1) == 0;
        got.decode_without_loops = decode_to_wave(file, plugin, 0) == 0;
        return got;
    }

    const std::string output = folder.file("out.wav");
};

// A WAVE whose codec gives more than two channels, and an AIFF whose sustain
// loop lies beyond its frame count: each opener takes what its decoder opens
// and can describe, and nothing else.
TEST_F(HostileMedia, OpenersTakeOnlyWhatTheDecoderDescribes) {
    constexpr Openers none{};
    constexpr Openers all{true, true, true, true, true};
    constexpr Openers without_loops{false, false, false, true, true};
    struct Case {
        std::string name;
        Bytes file;
        const char *plugin;
        Openers expected;
    };
    std::vector<Case> cases;
    using hostile::WaveCodec;
    for (const WaveCodec codec :
         {WaveCodec::alaw, WaveCodec::ima_adpcm, WaveCodec::extensible_mulaw}) {
        for (const uint16_t channels : {3, 256, 258}) {
            cases.push_back({std::string(hostile::codec_name(codec)) + ", " +
                                 std::to_string(channels) + " channels",
                             hostile::wave_of_channels(codec, channels), VQWAV_PATH, none});
        }
    }
    cases.push_back({"AIFF loop beyond its frame count",
                     hostile::aiff_stating(50, 100, hostile::AiffLoop{10, 80}), VQAIF_PATH,
                     without_loops});
    cases.push_back({"AIFF loop within its frame count",
                     hostile::aiff_stating(50, 100, hostile::AiffLoop{10, 40}), VQAIF_PATH, all});

    open_device();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open_everywhere(write(c.file, "item"), c.plugin), c.expected);
    }
    EXPECT_EQ(client.live_blocks(), 1u);  // only the instance itself
}

// An AIFF whose COMM counts 1000 of the 2000 frames its SSND holds: the probe,
// a stream and a decode to a file all give those 1000 frames.
TEST_F(HostileMedia, AnAiffPlaysItsFrameCountOnEveryPath) {
    constexpr uint32_t kStated = 1000;
    const std::string file = write(hostile::aiff_stating(kStated, 2000), "half.aif");
    open_device();
    vyn_stream *stream = create_stepped();
    qv_info info{};
    ASSERT_EQ(api().stream_probe(stream, file.c_str(), VQAIF_PATH, 20, 0, 0, &info, sizeof info),
              VYN_OK);
    EXPECT_EQ(info.length, kStated);

    ASSERT_EQ(open(stream, file, 20, VQAIF_PATH), VYN_OK);
    api().stream_play(stream);
    ASSERT_EQ(turn(stream), kStatePlaying);
    ASSERT_TRUE(play_out(stream));
    EXPECT_EQ(api().stream_tell(stream), kStated);
    api().stream_destroy(stream);
    EXPECT_EQ(audible(captured()), stated_frames(kStated));

    ASSERT_EQ(decode_to_wave(file, VQAIF_PATH, 0), 0u);
    const std::vector<uint8_t> written = read_file(output);
    constexpr size_t kHeaderBytes = 44;
    ASSERT_EQ(written.size(), kHeaderBytes + kStated * 4);
    Frames decoded(kStated);
    std::memcpy(decoded.data(), written.data() + kHeaderBytes, kStated * 4);
    EXPECT_EQ(decoded, stated_frames(kStated));
}

// An INFO item that states more bytes than its LIST chunk holds: the texts
// before it are reported, and nothing of the "data" chunk behind the list.
TEST_F(HostileMedia, TextsComeOnlyFromTheirListChunk) {
    using namespace std::string_literals;
    Bytes items = hostile::info_item("INAM", 3, "Ok\0"s);
    const Bytes overlong = hostile::info_item("IART", 64, "Cut");
    items.insert(items.end(), overlong.begin(), overlong.end());
    const std::string file = write(hostile::wave_with_info(items), "texts.wav");
    g_texts.clear();
    api().file_enum_texts(client.inst(), file.c_str(), VQWAV_PATH, 0, 0, collect_text);
    EXPECT_EQ(g_texts, std::vector<std::string>{"INAM: Ok"});
}

}  // namespace
