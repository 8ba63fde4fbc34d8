// Read outages shorter than the dry end through the shipped plug-ins
// themselves: a 2 s item whose reads fail for a while from 600 ms on is
// heard whole, every frame once and in order, and ends at its length.

#include "aiff_files.h"
#include "stepped_stream.h"
#include "wave_files.h"

namespace {

constexpr uint32_t kFrames = 2 * 44100;

// Never 0, so that a capture tells it from silence.
int16_t item_sample(uint32_t frame, uint32_t channel) {
    return static_cast<int16_t>(1 + (frame % 16000) * 2 + channel);
}

Frames item() {
    Frames out;
    for (uint32_t frame = 0; frame < kFrames; ++frame)
        out.push_back({item_sample(frame, 0), item_sample(frame, 1)});
    return out;
}

// 16-bit stereo WAVE: copied straight into the stream's buffer.
std::vector<uint8_t> wave_item() {
    wavtest::Bytes data;
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        for (uint32_t channel = 0; channel < 2; ++channel)
            wavtest::put16(data, static_cast<uint16_t>(item_sample(frame, channel)));
    }
    return wavtest::pcm_file(2, 16, 44100, data);
}

// 24-bit stereo AIFF, whose low bytes the conversion drops.
std::vector<uint8_t> aiff_item() {
    std::vector<int64_t> samples;
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        for (uint32_t channel = 0; channel < 2; ++channel)
            samples.push_back(int64_t{item_sample(frame, channel)} * 256 + (frame & 0xFF));
    }
    return form({comm_chunk(2, kFrames, 24, 44100.0), ssnd_chunk(be_samples(samples, 3))});
}

class PluginOutage : public SteppedStreamTest {
protected:
    std::string write(const std::vector<uint8_t> &bytes, const std::string &name) {
        const std::string path = folder.file(name);
        soxtest::write_file(path, bytes);
        return path;
    }
};

TEST_F(PluginOutage, OutagesShorterThanTheDryEndCostNoFrame) {
    constexpr uint32_t kTickMs = 20;
    constexpr uint32_t kOutageFrom = 600;
    struct Item {
        const char *name;
        std::string file;
        const char *plugin;
    };
    const Item items[] = {
        {"16-bit WAVE", write(wave_item(), "item.wav"), VQWAV_PATH},
        {"24-bit AIFF", write(aiff_item(), "item.aif"), VQAIF_PATH},
    };
    for (const Item &it : items) {
        for (const uint32_t outage : {30u, 200u, 1900u}) {
            SCOPED_TRACE(testing::Message() << it.name << ", reads failing for " << outage
                                            << " ms");
            open_device();
            vyn_stream *stream = create_stepped(kTickMs);
            ASSERT_EQ(open(stream, it.file, 50, it.plugin), VYN_OK);
            api().stream_play(stream);
            // Each millisecond: a period every ten, the tick, the reads, then
            // a turn every tick.
            bool stopped = false;
            for (uint32_t now = 0; now < 10000 && !stopped; ++now) {
                if (now % kPeriodMs == 0) platform::advance_null_clock(1);
                platform::advance_tick_count(1);
                client.reads_fail = now >= kOutageFrom && now < kOutageFrom + outage;
                if (now % kTickMs == 0) turn(stream);
                stopped = api().stream_is_stopped(stream) == 1;
            }
            client.reads_fail = false;
            ASSERT_TRUE(stopped);
            EXPECT_EQ(api().stream_tell(stream), kFrames);
            const Frames heard = audible(captured());
            EXPECT_EQ(heard.size(), kFrames);
            EXPECT_TRUE(heard == item()) << "frames lost, repeated or out of order";
            api().stream_destroy(stream);
        }
    }
}

}  // namespace
