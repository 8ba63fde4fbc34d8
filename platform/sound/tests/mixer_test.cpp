// The mixer and secondary buffers, driven period by period without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "buffer_helpers.h"
#include "sound/sound_buffer.h"

using namespace platform;

namespace {

// mix_frames output is interleaved stereo, so frame f sits at 2f (left) and 2f + 1 (right),
// whatever the buffer's own channel count.
int16_t left(const std::vector<int16_t> &out, size_t frame) { return out[2 * frame]; }
int16_t right(const std::vector<int16_t> &out, size_t frame) { return out[2 * frame + 1]; }

// True when every sample from frame to the end is zero; a frame at or past the end gives true.
bool silent_from(const std::vector<int16_t> &out, size_t frame) {
    for (size_t i = 2 * frame; i < out.size(); ++i)
        if (out[i] != 0) return false;
    return true;
}

TEST(Mixing, SameRatePlaysSampleForSampleThenStops) {
    for (const WaveFormat format : {pcm(2, 16, 44100), pcm(1, 16, 44100), pcm(2, 8, 44100),
                                    pcm(1, 8, 44100)}) {
        SCOPED_TRACE(testing::Message() << format.channels << " ch " << format.bits_per_sample
                                        << " bit");
        auto mixer = std::make_shared<Mixer>(44100);
        BufferPtr buffer = make_buffer(mixer, format, ramp_bytes(format, 300));
        ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
        EXPECT_EQ(status_of(buffer.get()), DSBSTATUS_PLAYING);
        // Mixing 400 frames of a 300-frame sound leaves 100 output frames that must be silent.
        const std::vector<int16_t> out = mix_frames(*mixer, 400);
        for (uint32_t f = 0; f < 300; ++f) {
            ASSERT_EQ(left(out, f), ramp_played(format, f, 0)) << "frame " << f;
            ASSERT_EQ(right(out, f), ramp_played(format, f, 1)) << "frame " << f;
        }
        EXPECT_TRUE(silent_from(out, 300));
        // A one-shot that reaches its end stops by itself, and its play cursor is back at 0.
        EXPECT_EQ(status_of(buffer.get()), 0u);
        EXPECT_EQ(play_cursor(buffer.get()), 0u);
    }
}

TEST(Mixing, LoopingWrapsAround) {
    const WaveFormat format = pcm(2, 16, 44100);
    auto mixer = std::make_shared<Mixer>(44100);
    BufferPtr buffer = make_buffer(mixer, format, ramp_bytes(format, 100));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const std::vector<int16_t> out = mix_frames(*mixer, 250);
    for (uint32_t f = 0; f < 250; ++f) ASSERT_EQ(left(out, f), ramp(f % 100, 0)) << f;
    EXPECT_EQ(status_of(buffer.get()), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // 250 frames through a 100-frame loop end at frame 250 mod 100 = 50, and the cursor counts
    // bytes: 50 × 4 = 200.
    EXPECT_EQ(play_cursor(buffer.get()), 50u * 4);
}

// Linear interpolation between neighbouring source frames, as a reference.
double reference(const WaveFormat &format, double position, uint32_t channel) {
    const auto frame = static_cast<uint32_t>(position);
    const double a = ramp_played(format, frame, channel);
    const double b = ramp_played(format, frame + 1, channel);
    // For position 10.25, a is frame 10 and b is frame 11, and the result lies a quarter of the
    // way from a to b.
    return a + (b - a) * (position - frame);
}

// Rounding, plus positions exact to 2^-32 frames per output frame and a
// single-precision fraction, times the steepest slope nearby (the ramp wraps).
double tolerance(const WaveFormat &format, double position, uint32_t channel, uint32_t k) {
    const auto frame = static_cast<uint32_t>(position);
    double slope = 0;
    // Takes the larger of the two source intervals around frame, frame − 1 to frame and frame to
    // frame + 1; at frame 0 only the second.
    for (uint32_t f = frame > 0 ? frame - 1 : 0; f <= frame; ++f)
        slope = std::max<double>(slope, std::abs(ramp_played(format, f + 1, channel) -
                                                 ramp_played(format, f, channel)));
    // With slope 100 at k = 1000, the bound is 1 + 100 × (1001 × 2^-32 + 2^-23), about 1.00004.
    // The position term grows with k because output frame k lies k steps from the start.
    return 1.0 + slope * ((k + 1) * 0x1p-32 + 0x1p-23);
}

struct RateCase {
    uint32_t frequency_hz;
    uint32_t device_hz;
};

TEST(Mixing, ResamplesToTheDeviceRate) {
    const uint32_t frames = 2000;
    for (const RateCase c : {RateCase{88200, 44100}, {22050, 44100}, {44100, 48000},
                             {48000, 44100}, {100, 100000}, {100000, 8000}}) {
        SCOPED_TRACE(testing::Message() << c.frequency_hz << " Hz on " << c.device_hz);
        const WaveFormat format = pcm(2, 16, c.frequency_hz);
        auto mixer = std::make_shared<Mixer>(c.device_hz);
        BufferPtr buffer = make_buffer(mixer, format, ramp_bytes(format, frames));
        ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
        // step is source frames per output frame. 88200 Hz on 44100 gives 2, so 2000 frames last
        // ceil(2000 / 2) = 1000 output frames; 100 Hz on 100000 gives 0.001 and 2,000,000 output
        // frames.
        const double step = static_cast<double>(c.frequency_hz) / c.device_hz;
        const auto played = static_cast<uint32_t>(std::ceil(frames / step));
        const std::vector<int16_t> out = mix_frames(*mixer, played + 10);
        // k × step < frames − 1 keeps frame + 1 inside the sound, so the reference interpolates
        // only between frames that were written.
        for (uint32_t k = 0; k * step < frames - 1; ++k) {
            ASSERT_NEAR(left(out, k), reference(format, k * step, 0),
                        tolerance(format, k * step, 0, k))
                << k;
            ASSERT_NEAR(right(out, k), reference(format, k * step, 1),
                        tolerance(format, k * step, 1, k))
                << k;
        }
        // The end is reached within a frame of where the rates put it.
        EXPECT_TRUE(silent_from(out, played + 1));
        // Two frames before played the sound must still be audible, so its end lies between played
        // − 2 and played + 1.
        EXPECT_NE(left(out, played - 2), 0);
        EXPECT_EQ(status_of(buffer.get()), 0u);
    }
}

TEST(Mixing, FrequencyChangeTakesEffectAtTheNextPeriod) {
    const WaveFormat format = pcm(2, 16, 44100);
    auto mixer = std::make_shared<Mixer>(44100);
    BufferPtr buffer = make_buffer(mixer, format, ramp_bytes(format, 1000));
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    mix_frames(*mixer, 100);
    // 100 frames at step 1 put the cursor at frame 100. At 88200 Hz the step is 2 from the next
    // mix on, so output k is source frame 100 + 2k, and the cursor ends at 300 frames, 1200 bytes.
    ASSERT_EQ(buffer->SetFrequency(88200), DS_OK);
    const std::vector<int16_t> out = mix_frames(*mixer, 100);
    for (uint32_t k = 0; k < 100; ++k) ASSERT_EQ(left(out, k), ramp(100 + 2 * k, 0)) << k;
    EXPECT_EQ(play_cursor(buffer.get()), 300u * 4);
}

// Levels are in hundredths of a decibel and gains are amplitude ratios: -714 gives 10^(-714/2000),
// about 0.44. Pan lowers the left side when positive and the right when negative, on top of the
// volume, so volume -2000 with pan -2000 leaves left at 0.1 and right at 10^(-4000/2000) = 0.01.
struct LevelCase {
    int32_t volume_mb;
    int32_t pan_mb;
    double gain_left;
    double gain_right;
};

TEST(Mixing, VolumeAndPanAttenuateInDecibels) {
    const double minus_714 = std::pow(10.0, -714 / 2000.0);
    for (const LevelCase c : {LevelCase{0, 0, 1, 1},
                              {-714, 0, minus_714, minus_714},
                              {0, 10000, 0, 1},
                              {0, -10000, 1, 0},
                              {0, 2000, 0.1, 1},
                              {0, -714, 1, minus_714},
                              {-2000, -2000, 0.1, 0.01},
                              {-10000, 0, 0, 0},
                              {-5000, 5000, 0, std::pow(10.0, -2.5)}}) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume_mb << " pan " << c.pan_mb);
        auto mixer = std::make_shared<Mixer>(44100);
        // A 64-frame buffer of constant 20000 samples at the device rate; frame 5 is read well
        // inside it.
        BufferPtr buffer = constant_buffer(mixer, 44100, 20000, 64);
        ASSERT_EQ(buffer->SetVolume(c.volume_mb), DS_OK);
        ASSERT_EQ(buffer->SetPan(c.pan_mb), DS_OK);
        ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
        const std::vector<int16_t> out = mix_frames(*mixer, 10);
        EXPECT_NEAR(left(out, 5), 20000 * c.gain_left, 1.0);
        EXPECT_NEAR(right(out, 5), 20000 * c.gain_right, 1.0);
    }
}

struct SumCase {
    std::vector<int16_t> samples;
    int16_t expected;
};

TEST(Mixing, SumsPlayingBuffersAndClips) {
    // Sums beyond 16 bits clip: 30000 + 30000 gives 32767 and three times -20000 gives -32768.
    // Sums in range, like 1000 + 2000 − 500 = 2500, come through exact.
    for (const SumCase &c : {SumCase{{30000, 30000}, 32767},
                             {{30000, -30000}, 0},
                             {{-20000, -20000, -20000}, -32768},
                             {{1000, 2000, -500}, 2500}}) {
        auto mixer = std::make_shared<Mixer>(44100);
        std::vector<BufferPtr> buffers;
        for (int16_t sample : c.samples) {
            buffers.push_back(constant_buffer(mixer, 44100, sample, 64));
            ASSERT_EQ(buffers.back()->Play(0, 0, 0), DS_OK);
        }
        const std::vector<int16_t> out = mix_frames(*mixer, 8);
        EXPECT_EQ(left(out, 3), c.expected);
        EXPECT_EQ(right(out, 3), c.expected);
    }
}

TEST(Mixing, StoppedBuffersAreNotMixedAndKeepTheirCursor) {
    const WaveFormat format = pcm(2, 16, 44100);
    auto mixer = std::make_shared<Mixer>(44100);
    BufferPtr buffer = make_buffer(mixer, format, ramp_bytes(format, 500));
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    mix_frames(*mixer, 120);
    // Stopped after 120 frames, the cursor stays at 120 × 4 = 480 bytes while silence is mixed,
    // and the next Play resumes from frame 120.
    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_TRUE(silent_from(mix_frames(*mixer, 50), 0));
    EXPECT_EQ(play_cursor(buffer.get()), 120u * 4);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(left(mix_frames(*mixer, 1), 0), ramp(120, 0));
}

// One Lock call and what it must give: the offset and size asked for, the flags, whether a second
// piece is asked for at all, the result, where the first piece starts, and how long each piece is.
struct LockCase {
    uint32_t offset;
    uint32_t bytes;
    uint32_t flags;
    bool want_second;
    HResult result;
    uint32_t first_at;
    uint32_t first_bytes;
    uint32_t second_bytes;
};

TEST(BufferLock, GivesOneOrTwoPieces) {
    auto mixer = std::make_shared<Mixer>(44100);
    BufferPtr buffer = constant_buffer(mixer, 44100, 0, 100);  // 400 bytes
    void *base = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(buffer->Lock(0, 0, &base, &size, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(size, 400u);
    // In the 400-byte buffer, 300 + 200 wraps into 100 bytes at offset 300 and then 100 from the
    // start, or only the first 100 when no second pointer is given. 399 + 400 asks for the whole
    // length, split 1 + 399. DSBLOCK_ENTIREBUFFER ignores the byte count and locks all 400 from
    // the offset. An offset of 400, a size of 0 without that flag, or a size over 400 is refused.
    for (const LockCase c : {LockCase{0, 400, 0, true, DS_OK, 0, 400, 0},
                             {100, 200, 0, true, DS_OK, 100, 200, 0},
                             {300, 200, 0, true, DS_OK, 300, 100, 100},
                             {300, 200, 0, false, DS_OK, 300, 100, 0},
                             {399, 400, 0, true, DS_OK, 399, 1, 399},
                             {100, 0, DSBLOCK_ENTIREBUFFER, true, DS_OK, 100, 300, 100},
                             {400, 4, 0, true, DSERR_INVALIDPARAM, 0, 0, 0},
                             {0, 0, 0, true, DSERR_INVALIDPARAM, 0, 0, 0},
                             {0, 401, 0, true, DSERR_INVALIDPARAM, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.bytes);
        void *first = nullptr;
        // Preset to a non-null value so a lock that does not wrap is seen to write nullptr.
        void *second = reinterpret_cast<void *>(1);
        uint32_t first_bytes = 0;
        uint32_t second_bytes = 0;
        ASSERT_EQ(buffer->Lock(c.offset, c.bytes, &first, &first_bytes,
                               c.want_second ? &second : nullptr,
                               c.want_second ? &second_bytes : nullptr, c.flags),
                  c.result);
        if (c.result != DS_OK) continue;
        EXPECT_EQ(first, static_cast<uint8_t *>(base) + c.first_at);
        EXPECT_EQ(first_bytes, c.first_bytes);
        if (c.want_second) {
            EXPECT_EQ(second, c.second_bytes > 0 ? base : nullptr);
            EXPECT_EQ(second_bytes, c.second_bytes);
        }
        EXPECT_EQ(buffer->Unlock(first, first_bytes, c.want_second ? second : nullptr,
                                 second_bytes),
                  DS_OK);
    }
    // Unlocking memory that is not part of the buffer is refused.
    uint8_t outside[4];
    EXPECT_EQ(buffer->Unlock(outside, 4, nullptr, 0), DSERR_INVALIDPARAM);
}

TEST(BufferCursor, SetsToWholeFramesWithinTheBuffer) {
    auto mixer = std::make_shared<Mixer>(44100);
    BufferPtr buffer = constant_buffer(mixer, 44100, 1, 1000);  // 4000 bytes
    // Positions are rounded down to whole 4-byte frames, so 2001 becomes 2000. 4000, the buffer's
    // size, is refused and the cursor is kept.
    ASSERT_EQ(buffer->SetCurrentPosition(2001), DS_OK);
    EXPECT_EQ(play_cursor(buffer.get()), 2000u);
    EXPECT_EQ(buffer->SetCurrentPosition(4000), DSERR_INVALIDPARAM);
    EXPECT_EQ(play_cursor(buffer.get()), 2000u);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    mix_frames(*mixer, 50);
    uint32_t play = 0;
    uint32_t write = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    // Playing 50 frames from frame 500 ends at 550 frames, 2200 bytes; the write cursor lies ahead
    // of the play cursor.
    EXPECT_EQ(play, 2200u);
    EXPECT_GT(write, play);
}

TEST(BufferDuplicate, SharesTheDataButPlaysOnItsOwn) {
    const WaveFormat format = pcm(2, 16, 44100);
    auto mixer = std::make_shared<Mixer>(44100);
    BufferPtr original = make_buffer(mixer, format, std::vector<uint8_t>(400, 0));
    SoundBuffer *made = nullptr;
    ASSERT_EQ(static_cast<SecondaryBuffer *>(original.get())->duplicate(&made), DS_OK);
    BufferPtr copy(made);
    // Volume belongs to each buffer: set on the original after duplicating, it leaves the copy at
    // 0.
    ASSERT_EQ(original->SetVolume(-10000), DS_OK);

    // Written through the original after duplicating: the copy hears it.
    void *first = nullptr;
    uint32_t bytes = 0;
    ASSERT_EQ(original->Lock(0, 400, &first, &bytes, nullptr, nullptr, 0), DS_OK);
    const std::vector<uint8_t> data = ramp_bytes(format, 100);
    std::memcpy(first, data.data(), data.size());
    ASSERT_EQ(original->Unlock(first, bytes, nullptr, 0), DS_OK);

    int32_t volume = 1;
    ASSERT_EQ(copy->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, 0);
    // Byte 40 is frame 10, so the copy's first output frame is ramp frame 10.
    ASSERT_EQ(copy->SetCurrentPosition(40), DS_OK);
    ASSERT_EQ(original->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(copy->Play(0, 0, 0), DS_OK);
    const std::vector<int16_t> out = mix_frames(*mixer, 5);
    EXPECT_EQ(left(out, 0), ramp(10, 0));  // the silenced original adds nothing

    // Releasing the original leaves the shared data to the copy, which goes on from frame 15 after
    // the 5 frames already mixed.
    original.reset();
    EXPECT_EQ(left(mix_frames(*mixer, 1), 0), ramp(15, 0));
    EXPECT_EQ(status_of(copy.get()), DSBSTATUS_PLAYING);
}

TEST(BufferLevels, RefuseValuesOutOfRangeAndKeepTheOldOnes) {
    auto mixer = std::make_shared<Mixer>(44100);
    BufferPtr buffer = constant_buffer(mixer, 22050, 0, 10);
    ASSERT_EQ(buffer->SetVolume(-300), DS_OK);
    ASSERT_EQ(buffer->SetPan(300), DS_OK);
    ASSERT_EQ(buffer->SetFrequency(30000), DS_OK);
    // Each value from here on lies just outside its range: volume above 0 or below -10000, pan
    // beyond ±10000, frequency below 100 or above 100000 Hz. The values set before must survive
    // every refusal.
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetPan(10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetPan(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetFrequency(100001), DSERR_INVALIDPARAM);
    int32_t volume = 0;
    int32_t pan = 0;
    uint32_t frequency = 0;
    ASSERT_EQ(buffer->GetVolume(&volume), DS_OK);
    ASSERT_EQ(buffer->GetPan(&pan), DS_OK);
    ASSERT_EQ(buffer->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(volume, -300);
    EXPECT_EQ(pan, 300);
    EXPECT_EQ(frequency, 30000u);
    // DSBFREQUENCY_ORIGINAL brings back the rate of the buffer's format, 22050 Hz.
    ASSERT_EQ(buffer->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    ASSERT_EQ(buffer->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 22050u);
}

struct CreateCase {
    const char *name;
    WaveFormat format;
    uint32_t bytes;
    HResult result;
};

TEST(BufferCreation, ChecksFormatAndSize) {
    WaveFormat misaligned = pcm(2, 16, 44100);
    misaligned.block_align = 2;
    WaveFormat float_data = pcm(2, 16, 44100);
    float_data.format_tag = 3;
    // Accepted here are one or two channels, 8 or 16 bits, a matching block alignment, the PCM
    // tag, and 100 to 100000 Hz; any other format gives DSERR_BADFORMAT. A 3-byte buffer of 1-byte
    // frames gives DSERR_INVALIDPARAM while 4 bytes pass.
    for (const CreateCase &c : {CreateCase{"stereo 16", pcm(2, 16, 44100), 4, DS_OK},
                                {"mono 8 at the limits", pcm(1, 8, 100), 4, DS_OK},
                                {"fastest", pcm(1, 8, 100000), 4, DS_OK},
                                {"3 channels", pcm(3, 16, 44100), 600, DSERR_BADFORMAT},
                                {"24 bits", pcm(2, 24, 44100), 600, DSERR_BADFORMAT},
                                {"block align", misaligned, 600, DSERR_BADFORMAT},
                                {"not PCM", float_data, 600, DSERR_BADFORMAT},
                                {"99 Hz", pcm(2, 16, 99), 600, DSERR_BADFORMAT},
                                {"100001 Hz", pcm(2, 16, 100001), 600, DSERR_BADFORMAT},
                                {"3 bytes", pcm(1, 8, 44100), 3, DSERR_INVALIDPARAM}}) {
        auto mixer = std::make_shared<Mixer>(44100);
        const BufferDesc desc{36, 0, c.bytes, 0, &c.format};
        // Preset to a non-null value so a refused create is seen to write nullptr; each buffer
        // made is released at once.
        SoundBuffer *made = reinterpret_cast<SoundBuffer *>(1);
        EXPECT_EQ(SecondaryBuffer::create(mixer, desc, &made), c.result) << c.name;
        EXPECT_EQ(made != nullptr, c.result == DS_OK) << c.name;
        if (made != nullptr) made->Release();
    }
    auto mixer = std::make_shared<Mixer>(44100);
    // A description without a format is a parameter error, not a format error.
    const BufferDesc no_format{36, 0, 400, 0, nullptr};
    SoundBuffer *made = nullptr;
    EXPECT_EQ(SecondaryBuffer::create(mixer, no_format, &made), DSERR_INVALIDPARAM);
}

TEST(BufferCreation, NewBuffersHoldSilence) {
    // 8-bit PCM is unsigned around a midpoint and 16-bit is signed around zero; either way the
    // untouched 64 bytes, looped, must mix to exact silence.
    for (const WaveFormat format : {pcm(1, 8, 8000), pcm(2, 16, 8000)}) {
        auto mixer = std::make_shared<Mixer>(8000);
        const BufferDesc desc{36, 0, 64, 0, &format};
        SoundBuffer *made = nullptr;
        ASSERT_EQ(SecondaryBuffer::create(mixer, desc, &made), DS_OK);
        BufferPtr buffer(made);
        ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        EXPECT_TRUE(silent_from(mix_frames(*mixer, 100), 0)) << format.bits_per_sample;
    }
}

TEST(BufferLoss, ABufferOfAGoneDeviceNoLongerPlays) {
    auto mixer = std::make_shared<Mixer>(44100);
    BufferPtr buffer = constant_buffer(mixer, 44100, 100, 100);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    {
        // mark_lost is called with the mixer's mutex held.
        MixerHold hold(mixer->mutex());
        mixer->mark_lost();
    }
    // A lost buffer reports only DSBSTATUS_BUFFERLOST and refuses Play with DSERR_BUFFERLOST, but
    // still accepts Stop.
    EXPECT_EQ(status_of(buffer.get()), DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(buffer->Stop(), DS_OK);
}

// What a mixer remembers of how its sounds ended: a device that ends plays
// out what it mixed only when no buffer has sound left to play and none was
// cut off since a buffer last started.
class MixEnd {
public:
    // Makes a stopped one-shot buffer holding a ramp of frames; kept_ keeps it alive until
    // release.
    SoundBuffer *one_shot(uint32_t frames) {
        return keep(make_buffer(mixer_, format_, ramp_bytes(format_, frames)));
    }
    // A stream buffer with `frames` frames written, playing.
    SoundBuffer *streamed(uint32_t frames) {
        // The buffer is exactly the written frames long, at 4 bytes each for stereo 16-bit, and it
        // plays looping, as a stream would.
        SoundBuffer *buffer = keep(stream_buffer(mixer_, format_, 4 * frames));
        const std::vector<uint8_t> bytes = ramp_bytes(format_, frames);
        const auto size = static_cast<uint32_t>(bytes.size());
        EXPECT_EQ(write_at(buffer, 0, bytes.data(), size, size), DS_OK);
        EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        return buffer;
    }
    void mix(uint32_t frames) { mix_frames(*mixer_, frames); }
    // Drops the matching buffer but leaves an empty slot, so the pointers handed out for the
    // others stay as they were; an unknown pointer changes nothing.
    void release(SoundBuffer *buffer) {
        for (BufferPtr &kept : kept_)
            if (kept.get() == buffer) kept.reset();
    }
    bool ended_whole() {
        // ended_whole is read with the mixer's mutex held.
        MixerHold hold(mixer_->mutex());
        return mixer_->ended_whole();
    }

private:
    SoundBuffer *keep(BufferPtr buffer) {
        kept_.push_back(std::move(buffer));
        return kept_.back().get();
    }

    // The sound's rate equals the mixer's, so each source frame makes one output frame:
    // one_shot(100) ends within 100 mixed frames.
    const WaveFormat format_ = pcm(2, 16, 44100);
    const std::shared_ptr<Mixer> mixer_ = std::make_shared<Mixer>(44100);
    std::vector<BufferPtr> kept_;
};

TEST(MixEnd, EndsWholeUnlessASoundPlaysOrWasCutOff) {
    struct Case {
        const char *what;
        bool whole;
        std::function<void(MixEnd &)> run;
    };
    const Case cases[] = {
        {"nothing played", true, [](MixEnd &) {}},
        {"a sound played to its end, then released", true,
         [](MixEnd &m) {
             SoundBuffer *sound = m.one_shot(100);
             sound->Play(0, 0, 0);
             // 200 mixed frames outlast the 100-frame sound, so it has ended before Stop.
             m.mix(200);
             sound->Stop();
             m.release(sound);
         }},
        {"a sound still playing", false,
         [](MixEnd &m) {
             m.one_shot(1000)->Play(0, 0, 0);
             // Only 100 of 1000 frames are mixed, so sound is left to play.
             m.mix(100);
         }},
        {"a looping sound", false,
         [](MixEnd &m) {
             m.one_shot(100)->Play(0, 0, DSBPLAY_LOOPING);
             m.mix(300);
         }},
        {"a sound stopped halfway", false,
         [](MixEnd &m) {
             SoundBuffer *sound = m.one_shot(1000);
             sound->Play(0, 0, 0);
             m.mix(100);
             // Stopping with 900 frames unplayed counts as cutting the sound off, just as
             // releasing it halfway does in the next case.
             sound->Stop();
         }},
        {"a sound released halfway", false,
         [](MixEnd &m) {
             SoundBuffer *sound = m.one_shot(1000);
             sound->Play(0, 0, 0);
             m.mix(100);
             m.release(sound);
         }},
        {"a sound stopped halfway, then another played to its end", true,
         [](MixEnd &m) {
             SoundBuffer *cut = m.one_shot(1000);
             cut->Play(0, 0, 0);
             m.mix(100);
             cut->Stop();
             // Starting another buffer after the cut clears it, and that sound plays to its end
             // within the 200 frames.
             m.one_shot(100)->Play(0, 0, 0);
             m.mix(200);
         }},
        {"a stream that played all that was written, still waiting", true,
         [](MixEnd &m) {
             m.streamed(100);
             // 300 mixed frames pass all 100 written ones; the stream is still playing but has
             // nothing written left.
             m.mix(300);
         }},
        {"a stream that played all that was written, stopped", true,
         [](MixEnd &m) {
             SoundBuffer *stream = m.streamed(100);
             m.mix(300);
             stream->Stop();
         }},
        {"a stream with written frames left", false,
         [](MixEnd &m) {
             m.streamed(1000);
             m.mix(100);
         }},
        {"a stream stopped with written frames left", false,
         [](MixEnd &m) {
             SoundBuffer *stream = m.streamed(1000);
             m.mix(100);
             // Stopped with 900 written frames unplayed, like a one-shot cut off halfway.
             stream->Stop();
         }},
    };
    for (const Case &c : cases) {
        // Each case runs on a fresh mixer, so no state carries over from one case to the next.
        MixEnd mix_end;
        c.run(mix_end);
        EXPECT_EQ(mix_end.ended_whole(), c.whole) << c.what;
    }
}

}  // namespace
