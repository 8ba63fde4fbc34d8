// Static sounds played through "Null Output", heard through its capture file.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "instance.h"
#include "object.h"
#include "sound/dsound.h"
#include "test_media.h"
#include "wav_file.h"

namespace {

// These are the bits of the value sound_status returns: bit 0 while a sound plays and bit 1 while
// it loops. kNoStatus alone comes back for a null sound or for one whose device is closed.
constexpr uint32_t kPlaying = 0x01;
constexpr uint32_t kLooping = 0x02;
constexpr uint32_t kNoStatus = 0x10;

// What the device plays for a decoder sample: 8-bit data is scaled to 16 bits.
int32_t heard(const TestMedia &media, uint64_t frame, uint32_t channel) {
    // Mono media gives its one sample to both sides of the stereo output.
    const int32_t sample = test_sample(media, frame, media.channels == 2 ? channel : 0);
    // 8-bit data is unsigned, so it is centred and scaled: 200 becomes (200 − 128) × 256 = 18432,
    // and 0 becomes −32768.
    return media.bytes_per_sample == 1 ? (sample - 128) * 256 : sample;
}

// A sound is an object with nothing beyond the shared members.
vyn_object *object_of(vyn_sound *sound) {
    // This relies on a vyn_sound and its vyn_object sharing one address. The cast goes through
    // void* to reach the object's fields.
    return static_cast<vyn_object *>(static_cast<void *>(sound));
}

// Each test gets a fresh instance with Null Output open, and the device writes what it plays to a
// capture file that played() reads back. TearDown destroys the instance, then removes the capture
// and media files.
class StaticSound : public ::testing::Test {
protected:
    void SetUp() override {
        capture_ = temp_path("sound.wav");
        media_path_ = temp_path("sound.media");
        // The variable is set before any device_open, so Null Output captures to this test's file.
        // TearDown unsets it.
        ASSERT_EQ(setenv("VYNOUT_CAPTURE", capture_.c_str(), 1), 0);
        inst_ = vyn_const_utl(nullptr, nullptr, 0);
        ASSERT_NE(inst_, nullptr);
        api_ = vyn_api_of(inst_);
        open_device();
    }
    void TearDown() override {
        api_->destroy(inst_);
        unsetenv("VYNOUT_CAPTURE");
        std::remove(capture_.c_str());
        std::remove(media_path_.c_str());
    }

    // Each open starts a new capture file.
    void open_device() {
        ASSERT_EQ(api_->device_open(inst_, "Null Output", 2, 16, 44100, nullptr, 2), VYN_OK);
    }

    vyn_sound *load(const TestMedia &media, const std::string &plugin = "testplugin") {
        // Every call overwrites the one media file at media_path_. plugin names a test plug-in,
        // which test_plugin_path resolves.
        EXPECT_TRUE(write_test_media(media_path_, media));
        return api_->sound_load(inst_, media_path_.c_str(), test_plugin_path(plugin).c_str(), 0,
                                0);
    }

    bool wait_until_stopped(vyn_sound *sound) {
        // Polls until bit 0 of the status clears, and gives up with false after 5 s.
        return wait_for([&] { return (api_->sound_status(sound) & kPlaying) == 0; });
    }

    // Waits until the capture holds `frames` frames from the first sound on.
    bool wait_for_capture(size_t frames) {
        return wait_for([&] {
            const WavFile wav = read_wav(capture_);
            // The start index is rounded down to an even number so it lands on a frame's left
            // sample, and the capture must then hold 2 × frames more samples. For example, a first
            // sound at index 7 with 441 frames needs 6 + 882 = 888 samples.
            return wav.samples.size() >= first_sound(wav.samples) / 2 * 2 + 2 * frames;
        });
    }

    // Closes the device and gives what it played, from the first frame with
    // sound on, as interleaved stereo samples.
    std::vector<int16_t> played() {
        // The capture is read only after the device closes. Tests that reopen the device call this
        // once for each open.
        api_->device_close(inst_);
        const WavFile wav = read_wav(capture_);
        EXPECT_TRUE(wav.ok);
        EXPECT_EQ(wav.rate_hz, 44100u);
        // Rounding down to even keeps the result in left/right pairs, so out[2f] is the left side
        // of frame f.
        const size_t start = first_sound(wav.samples) / 2 * 2;
        return {wav.samples.begin() + static_cast<long>(start), wav.samples.end()};
    }

    vyn_sound *duplicate_of(vyn_sound *sound) { return api_->sound_duplicate(sound); }

    std::vector<vyn_object *> listed() const {
        std::vector<vyn_object *> objects;
        // Walks the instance's list of objects from first through next, in list order.
        for (vyn_object *o = inst_->first; o != nullptr; o = o->next) objects.push_back(o);
        return objects;
    }

    template <typename Condition>
    static bool wait_for(Condition done) {
        // Checks the condition every 2 ms, and returns false only when it is still unmet after 5
        // s.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::string capture_;
    std::string media_path_;
    vyn_instance *inst_ = nullptr;
    const vyn_api *api_ = nullptr;
};

TEST_F(StaticSound, PlaysWhatItHoldsSampleForSample) {
    // Covers every mix of stereo or mono with 16-bit or 8-bit samples. Each round opens the device
    // again, so played() sees only that round's capture.
    for (const auto &[channels, bytes] : {std::pair{2u, 2u}, {1u, 2u}, {2u, 1u}, {1u, 1u}}) {
        SCOPED_TRACE(testing::Message() << channels << " ch, " << bytes << " bytes");
        open_device();
        TestMedia media;
        media.channels = channels;
        media.bytes_per_sample = bytes;
        media.frames = 2205;
        vyn_sound *sound = load(media);
        ASSERT_NE(sound, nullptr);
        ASSERT_EQ(api_->sound_play(sound, 0), VYN_OK);
        ASSERT_TRUE(wait_until_stopped(sound));
        const std::vector<int16_t> out = played();
        ASSERT_GE(out.size(), 2 * media.frames);
        for (uint32_t f = 0; f < media.frames; ++f) {
            ASSERT_EQ(out[2 * f], heard(media, f, 0)) << f;
            ASSERT_EQ(out[2 * f + 1], heard(media, f, 1)) << f;
        }
        // Once the 2205 frames have matched exactly, the rest of the capture must hold no sound,
        // so nothing plays past the end.
        EXPECT_EQ(first_sound({out.begin() + 2 * static_cast<long>(media.frames), out.end()}),
                  out.size() - 2 * media.frames);
        api_->sound_release(sound);
    }
}

struct LevelCase {
    const char *name;
    int32_t volume;
    int32_t pan;
    double gain_left;
    double gain_right;
};

TEST_F(StaticSound, VolumeAndPanShapeWhatIsHeard) {
    // 10 to the −714/2000 is about 0.4395, an amplitude of −7.14 dB. Volume 0x2000 scales both
    // sides by it, pan 0x2000 scales only the left, and pan ±0x4000 silences the far side. Each
    // sample may differ by 1 from the scaled value.
    const double minus_714 = std::pow(10.0, -714 / 2000.0);
    for (const LevelCase c : {LevelCase{"volume 0x2000", 0x2000, 0, minus_714, minus_714},
                              {"pan 0x4000", 0x4000, 0x4000, 0, 1},
                              {"pan -0x4000", 0x4000, -0x4000, 1, 0},
                              {"pan 0x2000", 0x4000, 0x2000, minus_714, 1}}) {
        SCOPED_TRACE(c.name);
        open_device();
        TestMedia media;
        media.frames = 2205;
        vyn_sound *sound = load(media);
        ASSERT_NE(sound, nullptr);
        ASSERT_EQ(api_->sound_volume(sound, c.volume), VYN_OK);
        ASSERT_EQ(api_->sound_pan(sound, c.pan), VYN_OK);
        ASSERT_EQ(api_->sound_play(sound, 0), VYN_OK);
        ASSERT_TRUE(wait_until_stopped(sound));
        const std::vector<int16_t> out = played();
        ASSERT_GE(out.size(), 2 * media.frames);
        for (uint32_t f = 0; f < media.frames; ++f) {
            ASSERT_NEAR(out[2 * f], heard(media, f, 0) * c.gain_left, 1.0) << f;
            ASSERT_NEAR(out[2 * f + 1], heard(media, f, 1) * c.gain_right, 1.0) << f;
        }
        api_->sound_release(sound);
    }
}

TEST_F(StaticSound, PitchOfAnOctavePlaysAtTwiceTheRateInHalfTheTime) {
    TestMedia media;
    media.frames = 4410;
    vyn_sound *sound = load(media);
    ASSERT_NE(sound, nullptr);
    // Pitch 3072 is expected to play every second source frame: output frame k equals source frame
    // 2k, so 4410 frames come out as 2205.
    ASSERT_EQ(api_->sound_pitch(sound, 3072), VYN_OK);
    ASSERT_EQ(api_->sound_play(sound, 0), VYN_OK);
    ASSERT_TRUE(wait_until_stopped(sound));
    const std::vector<int16_t> out = played();
    const uint32_t half = 2205;
    ASSERT_GE(out.size(), 2 * half);
    // The last of the 2205 output frames is not compared.
    for (uint32_t k = 0; k + 1 < half; ++k) {
        ASSERT_EQ(out[2 * k], heard(media, 2 * k, 0)) << k;
        ASSERT_EQ(out[2 * k + 1], heard(media, 2 * k, 1)) << k;
    }
    // After the first half frames, the capture must hold no sound.
    EXPECT_EQ(first_sound({out.begin() + 2 * half, out.end()}), out.size() - 2 * half);
}

TEST_F(StaticSound, LoopingRepeatsUntilStopped) {
    TestMedia media;
    media.frames = 441;
    vyn_sound *sound = load(media);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(api_->sound_play(sound, 1), VYN_OK);
    // Loop value 1 sets looping, and the status shows both bits right after the call.
    EXPECT_EQ(api_->sound_status(sound), kPlaying | kLooping);
    ASSERT_TRUE(wait_for_capture(4 * media.frames));
    api_->sound_stop(sound);
    EXPECT_EQ(api_->sound_status(sound), 0u);
    const std::vector<int16_t> out = played();
    // Four passes of 441 frames are captured before the stop. Output frame f must equal source
    // frame f mod 441, so each pass starts again at frame 0.
    for (uint32_t f = 0; f < 4 * media.frames; ++f) {
        ASSERT_EQ(out[2 * f], heard(media, f % media.frames, 0)) << f;
        ASSERT_EQ(out[2 * f + 1], heard(media, f % media.frames, 1)) << f;
    }
}

TEST_F(StaticSound, OnlyBitZeroOfLoopCounts) {
    TestMedia media;
    media.frames = 22050;
    vyn_sound *sound = load(media);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(api_->sound_status(sound), 0u);
    // 2 has bit 0 clear, so the sound plays once. 3 has bit 0 set, and playing a sound that is
    // already playing switches it to looping.
    ASSERT_EQ(api_->sound_play(sound, 2), VYN_OK);
    EXPECT_EQ(api_->sound_status(sound), kPlaying);
    ASSERT_EQ(api_->sound_play(sound, 3), VYN_OK);
    EXPECT_EQ(api_->sound_status(sound), kPlaying | kLooping);
    api_->sound_stop(sound);
    EXPECT_EQ(api_->sound_status(sound), 0u);
}

struct SeekCase {
    uint32_t position;
    vyn_hresult result;
    uint32_t cursor;
};

TEST_F(StaticSound, SeekMovesToAFractionOfTheLength) {
    TestMedia media;
    media.frames = 1000;
    vyn_sound *sound = load(media);
    ASSERT_NE(sound, nullptr);
    // get_buffer gives the platform buffer behind the sound, read here for its play cursor.
    auto *buffer = static_cast<platform::SoundBuffer *>(api_->get_buffer(inst_, sound));
    ASSERT_NE(buffer, nullptr);
    // The whole length asks for the end of the buffer, which is refused.
    for (const SeekCase c : {SeekCase{0x2000, VYN_OK, 2000},
                             {0, VYN_OK, 0},
                             {0x1000, VYN_OK, 1000},
                             {0x4000, platform::DSERR_INVALIDPARAM, 1000},
                             {0x8000, platform::DSERR_INVALIDPARAM, 1000},
                             {0xFFFFFFFF, platform::DSERR_INVALIDPARAM, 1000}}) {
        // Positions are fractions of 0x4000 of the length, and the cursor counts bytes of 4-byte
        // frames. 0x2000 of 1000 frames is frame 500, cursor 2000; 0x1000 is frame 250, cursor
        // 1000. 0x4000 and above reach frame 1000 or beyond, and the cursor stays where it was.
        EXPECT_EQ(api_->sound_seek(sound, c.position), c.result) << c.position;
        // Starts at 1 so that a cursor of 0 shows GetCurrentPosition wrote it.
        uint32_t cursor = 1;
        ASSERT_EQ(buffer->GetCurrentPosition(&cursor, nullptr), platform::DS_OK);
        EXPECT_EQ(cursor, c.cursor) << c.position;
    }
    // Played from there on.
    ASSERT_EQ(api_->sound_seek(sound, 0x2000), VYN_OK);
    ASSERT_EQ(api_->sound_play(sound, 0), VYN_OK);
    ASSERT_TRUE(wait_until_stopped(sound));
    const std::vector<int16_t> out = played();
    ASSERT_GE(out.size(), 2u * 500);
    // After the seek to 0x2000, the first 500 output frames are source frames 500 to 999.
    for (uint32_t f = 0; f < 500; ++f) ASSERT_EQ(out[2 * f], heard(media, 500 + f, 0)) << f;
}

TEST_F(StaticSound, DuplicatePlaysBesideTheOriginal) {
    TestMedia media;
    media.frames = 2000;
    vyn_sound *sound = load(media);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(api_->sound_volume(sound, 0x1000), VYN_OK);
    vyn_sound *copy = duplicate_of(sound);
    ASSERT_NE(copy, nullptr);
    // The copy starts at full level whatever its source was set to.
    EXPECT_EQ(object_of(copy)->volume, 0x4000);
    // With the source back at full level, a copy of the copy must also succeed. It is released at
    // once, before the other two play.
    ASSERT_EQ(api_->sound_volume(sound, 0x4000), VYN_OK);
    vyn_sound *copy_of_copy = duplicate_of(copy);
    ASSERT_NE(copy_of_copy, nullptr);
    api_->sound_release(copy_of_copy);

    // The original on the left from its start, the copy on the right from the middle.
    ASSERT_EQ(api_->sound_pan(sound, -0x4000), VYN_OK);
    ASSERT_EQ(api_->sound_pan(copy, 0x4000), VYN_OK);
    // 0x2000 of 2000 frames starts the copy at frame 1000, so the right side holds frames 1000 to
    // 1999.
    ASSERT_EQ(api_->sound_seek(copy, 0x2000), VYN_OK);
    ASSERT_EQ(api_->sound_play(sound, 0), VYN_OK);
    ASSERT_EQ(api_->sound_play(copy, 0), VYN_OK);
    ASSERT_TRUE(wait_until_stopped(sound));
    ASSERT_TRUE(wait_until_stopped(copy));
    api_->device_close(inst_);
    const WavFile wav = read_wav(capture_);
    std::vector<int16_t> left;
    std::vector<int16_t> right;
    // Splits the interleaved capture into its two sides. Each side finds its own start, since the
    // two sounds need not begin on the same capture frame.
    for (size_t i = 0; i + 1 < wav.samples.size(); i += 2) {
        left.push_back(wav.samples[i]);
        right.push_back(wav.samples[i + 1]);
    }
    const size_t left_start = first_sound(left);
    const size_t right_start = first_sound(right);
    ASSERT_GE(left.size(), left_start + 2000);
    ASSERT_GE(right.size(), right_start + 1000);
    for (uint32_t f = 0; f < 2000; ++f) ASSERT_EQ(left[left_start + f], heard(media, f, 0)) << f;
    for (uint32_t f = 0; f < 1000; ++f)
        ASSERT_EQ(right[right_start + f], heard(media, 1000 + f, 1)) << f;
}

TEST_F(StaticSound, PauseAllStopsAndRestartsWhatPlayed) {
    TestMedia media;
    media.frames = 22050;
    vyn_sound *looping = load(media);
    vyn_sound *stopped_while_paused = load(media);
    TestMedia short_media;
    short_media.frames = 441;
    vyn_sound *ended = load(short_media);
    ASSERT_TRUE(looping != nullptr && stopped_while_paused != nullptr && ended != nullptr);

    // This sound ends before the pause begins.
    ASSERT_EQ(api_->sound_play(ended, 0), VYN_OK);
    ASSERT_TRUE(wait_until_stopped(ended));
    ASSERT_EQ(api_->sound_play(looping, 1), VYN_OK);
    ASSERT_EQ(api_->sound_play(stopped_while_paused, 0), VYN_OK);

    // A second pause must not stack: a single unpause below restarts the looping sound.
    api_->pause_all(inst_, 1);
    api_->pause_all(inst_, 1);
    EXPECT_EQ(api_->sound_status(looping), 0u);
    EXPECT_EQ(api_->sound_status(stopped_while_paused), 0u);
    // A sound stopped during the pause stays stopped when the pause ends.
    api_->sound_stop(stopped_while_paused);

    api_->pause_all(inst_, 0);
    EXPECT_EQ(api_->sound_status(looping), kPlaying | kLooping);
    EXPECT_EQ(api_->sound_status(stopped_while_paused), 0u);
    // A sound that ended by itself still counts as playing, and starts again.
    EXPECT_EQ(api_->sound_status(ended), kPlaying);
    // The unpause clears the paused flag of every listed object.
    for (vyn_object *object : listed()) EXPECT_EQ(object->paused, 0);
    api_->pause_all(nullptr, 1);
}

TEST_F(StaticSound, ReleaseUnlinksAndFrees) {
    TestMedia media;
    media.frames = 100;
    vyn_sound *sounds[3] = {load(media), load(media), load(media)};
    for (vyn_sound *sound : sounds) ASSERT_NE(sound, nullptr);
    // The middle sound is released while it loops, and the list keeps the other two in load order.
    ASSERT_EQ(api_->sound_play(sounds[1], 1), VYN_OK);
    api_->sound_release(sounds[1]);
    EXPECT_EQ(listed(), (std::vector<vyn_object *>{object_of(sounds[0]), object_of(sounds[2])}));
    api_->sound_release(sounds[0]);
    api_->sound_release(sounds[2]);
    EXPECT_TRUE(listed().empty());
    // Releasing null must return without failing.
    api_->sound_release(nullptr);
}

struct LoadCase {
    const char *name;
    TestMedia media;
    const char *plugin;
    bool loads;
};

TestMedia with(void (*change)(TestMedia &)) {
    TestMedia media;
    media.frames = 100;
    change(media);
    return media;
}

TEST_F(StaticSound, LoadRefusesWhatItCannotHoldAndLeavesNothing) {
    // Rates from 100 to 100000 load, while 99 and 100001 do not. 0x40000001 frames of 4 bytes
    // would need 0x100000004 bytes.
    const LoadCase cases[] = {
        {"plain", with([](TestMedia &) {}), "testplugin", true},
        {"rate 100", with([](TestMedia &m) { m.rate = 100; }), "testplugin", true},
        {"rate 100000", with([](TestMedia &m) { m.rate = 100000; }), "testplugin", true},
        {"length unknown", with([](TestMedia &m) { m.report_length = false; }), "testplugin",
         false},
        {"rate 99", with([](TestMedia &m) { m.rate = 99; }), "testplugin", false},
        {"rate 100001", with([](TestMedia &m) { m.rate = 100001; }), "testplugin", false},
        {"3 channels", with([](TestMedia &m) { m.channels = 3; }), "testplugin", false},
        {"3 bytes a sample", with([](TestMedia &m) { m.bytes_per_sample = 3; }), "testplugin",
         false},
        // channels x length x bytes beyond 32 bits
        {"too long", with([](TestMedia &m) { m.frames = 0x40000001; }), "testplugin", false},
        {"without qv_close", with([](TestMedia &) {}), "testplugin_noclose", false},
        {"refused version", with([](TestMedia &) {}), "testplugin_newer", false},
        {"no plug-in", with([](TestMedia &) {}), "no_such_plugin", false},
    };
    // Each case loads and then releases at once, so the list holds one object after a load and
    // none after a refusal. Release is also handed the null of a refused load.
    for (const LoadCase &c : cases) {
        vyn_sound *sound = load(c.media, c.plugin);
        EXPECT_EQ(sound != nullptr, c.loads) << c.name;
        EXPECT_EQ(listed().size(), c.loads ? 1u : 0u) << c.name;
        api_->sound_release(sound);
    }
    // A null instance loads nothing.
    EXPECT_EQ(api_->sound_load(nullptr, media_path_.c_str(), test_plugin_path().c_str(), 0, 0),
              nullptr);
    // Once the device is closed, no load succeeds and the list stays empty.
    api_->device_close(inst_);
    EXPECT_EQ(load(with([](TestMedia &) {})), nullptr);
    EXPECT_TRUE(listed().empty());
}

TEST_F(StaticSound, AClosedDeviceRefusesAllButStopAndRelease) {
    TestMedia media;
    media.frames = 100;
    vyn_sound *sound = load(media);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(api_->sound_play(sound, 1), VYN_OK);
    api_->device_close(inst_);
    // With the device closed, the status shows kNoStatus alone, although the sound was looping.
    // The setters return VYN_DSERR_INVALIDCALL and duplicate returns null, while stop still clears
    // playing and release still unlinks.
    EXPECT_EQ(api_->sound_status(sound), kNoStatus);
    EXPECT_EQ(api_->sound_play(sound, 0), VYN_DSERR_INVALIDCALL);
    EXPECT_EQ(api_->sound_volume(sound, 0x1000), VYN_DSERR_INVALIDCALL);
    EXPECT_EQ(api_->sound_pan(sound, 0x1000), VYN_DSERR_INVALIDCALL);
    EXPECT_EQ(api_->sound_pitch(sound, 0x1000), VYN_DSERR_INVALIDCALL);
    EXPECT_EQ(api_->sound_seek(sound, 0x1000), VYN_DSERR_INVALIDCALL);
    EXPECT_EQ(api_->sound_duplicate(sound), nullptr);
    api_->sound_stop(sound);
    EXPECT_EQ(object_of(sound)->playing, 0);
    api_->sound_release(sound);
    EXPECT_TRUE(listed().empty());
}

TEST(StaticSoundSlots, NullSound) {
    // This instance has no device open. Every slot given a null sound returns VYN_E_INVALIDARG,
    // kNoStatus or null, and stop and release return.
    vyn_instance *inst = vyn_const_utl(nullptr, nullptr, 0);
    ASSERT_NE(inst, nullptr);
    const vyn_api *api = vyn_api_of(inst);
    EXPECT_EQ(api->sound_play(nullptr, 0), VYN_E_INVALIDARG);
    EXPECT_EQ(api->sound_volume(nullptr, 0), VYN_E_INVALIDARG);
    EXPECT_EQ(api->sound_pan(nullptr, 0), VYN_E_INVALIDARG);
    EXPECT_EQ(api->sound_pitch(nullptr, 0), VYN_E_INVALIDARG);
    EXPECT_EQ(api->sound_seek(nullptr, 0), VYN_E_INVALIDARG);
    EXPECT_EQ(api->sound_status(nullptr), kNoStatus);
    EXPECT_EQ(api->sound_duplicate(nullptr), nullptr);
    api->sound_stop(nullptr);
    api->sound_release(nullptr);
    api->destroy(inst);
}

}  // namespace
