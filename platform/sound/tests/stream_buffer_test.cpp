// Stream buffers: they play only what was written since they last played
// there, wait where it ends with their place and phase kept, and never hand
// out for writing the bytes still to play.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <string>
#include <vector>

#include "buffer_helpers.h"
#include "sound/sound_buffer.h"
#include "system/semaphore.h"

using namespace platform;

namespace {

constexpr uint32_t kDeviceRate = 44100;

uint32_t write_cursor(SoundBuffer *buffer) {
    uint32_t play = 0, write = 0;
    EXPECT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    return write;
}

bool drained(SoundBuffer *buffer) { return (status_of(buffer) & DSBSTATUS_DRAINED) != 0; }

// Linear interpolation of the ramp at a source position.
double ramp_at(const WaveFormat &format, double position, uint32_t channel) {
    const auto frame = static_cast<uint32_t>(position);
    const double a = ramp_played(format, frame, channel);
    if (position == frame) return a;
    return a + (ramp_played(format, frame + 1, channel) - a) * (position - frame);
}

// A ramp written in pieces of changing size as room frees up, mixed in
// periods of changing length: the frames heard (the silence of the waits
// left out) are the ramp resampled without a step back or forward, and the
// buffer waits at the end of what was written.
TEST(StreamBuffer, PlaysWhatWasWrittenOnceWithItsPhaseAcrossWaits) {
    constexpr uint32_t kBufferFrames = 64, kItemFrames = 300;
    for (const WaveFormat &base : {pcm(2, 16, 0), pcm(1, 16, 0), pcm(2, 8, 0), pcm(1, 8, 0)}) {
        for (const uint32_t rate : {kDeviceRate, 11025u, 48000u, 100000u}) {
            WaveFormat format = base;
            format.samples_per_sec = rate;
            format.avg_bytes_per_sec = rate * format.block_align;
            SCOPED_TRACE(testing::Message() << format.channels << " ch " << format.bits_per_sample
                                            << " bit at " << rate << " Hz");
            auto mixer = std::make_shared<Mixer>(kDeviceRate);
            BufferPtr buffer = stream_buffer(mixer, format, kBufferFrames);
            const uint32_t align = format.block_align;
            const std::vector<uint8_t> item = ramp_bytes(format, kItemFrames);
            ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
            std::vector<int16_t> heard;
            uint32_t sent = 0;
            for (uint32_t round = 0; round < 400; ++round) {
                uint32_t play = 0, write = 0;
                ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
                const uint32_t ahead =
                    (write + kBufferFrames * align - play) % (kBufferFrames * align) / align;
                const uint32_t room = kBufferFrames - 2 - ahead;
                const uint32_t piece = std::min({room, 1 + round * 7 % 23, kItemFrames - sent});
                if (piece > 0) {
                    ASSERT_EQ(write_at(buffer.get(), write, &item[sent * align], piece * align,
                                       piece * align),
                              DS_OK);
                    sent += piece;
                }
                const std::vector<int16_t> out = mix_frames(*mixer, 1 + round * 5 % 17);
                for (size_t i = 0; i < out.size(); i += 2)
                    if (out[i] != 0 || out[i + 1] != 0) heard.insert(heard.end(), {out[i], out[i + 1]});
            }
            ASSERT_EQ(sent, kItemFrames);
            EXPECT_TRUE(drained(buffer.get()));
            EXPECT_NE(status_of(buffer.get()) & DSBSTATUS_PLAYING, 0u);  // waiting, not stopped
            const double step = static_cast<double>(rate) / kDeviceRate;
            const auto expected_frames = static_cast<size_t>((kItemFrames - 1) / step) + 1;
            ASSERT_EQ(heard.size(), 2 * expected_frames);
            for (size_t k = 0; k < expected_frames; ++k) {
                const double position = static_cast<double>(voice_step(rate, kDeviceRate)) *
                                        static_cast<double>(k) / 4294967296.0;
                for (uint32_t c = 0; c < 2; ++c)
                    ASSERT_NEAR(heard[2 * k + c], ramp_at(format, position, c), 1.0)
                        << "output frame " << k << " channel " << c;
            }
        }
    }
}

TEST(StreamBuffer, LockHandsOutOnlyBytesNotStillToPlay) {
    const WaveFormat format = pcm(1, 16, kDeviceRate);
    auto mixer = std::make_shared<Mixer>(kDeviceRate);
    BufferPtr buffer = stream_buffer(mixer, format, 16);  // 32 bytes
    const std::vector<uint8_t> item = ramp_bytes(format, 32);
    // Frames 12..15 and 0..3 written ahead of a cursor at 12.
    ASSERT_EQ(buffer->SetCurrentPosition(24), DS_OK);
    ASSERT_EQ(write_at(buffer.get(), 24, item.data(), 16, 16), DS_OK);
    EXPECT_EQ(write_cursor(buffer.get()), 8u);
    void *first = nullptr, *second = nullptr;
    uint32_t first_bytes = 0, second_bytes = 0;
    for (const auto &[offset, bytes] : {std::pair{24u, 2u}, {30u, 2u}, {0u, 2u}, {6u, 4u},
                                        {20u, 6u}, {8u, 20u}, {0u, 32u}})
        EXPECT_EQ(buffer->Lock(offset, bytes, &first, &first_bytes, &second, &second_bytes, 0),
                  DSERR_INVALIDCALL)
            << offset << "+" << bytes;
    for (const auto &[offset, bytes] : {std::pair{8u, 16u}, {10u, 4u}, {22u, 2u}}) {
        EXPECT_EQ(buffer->Lock(offset, bytes, &first, &first_bytes, &second, &second_bytes, 0),
                  DS_OK)
            << offset << "+" << bytes;
        EXPECT_EQ(buffer->Unlock(first, 0, second, 0), DS_OK);
    }
    // A write away from the write cursor adds nothing to play; one at it adds
    // what Unlock is given, padding left out.
    ASSERT_EQ(write_at(buffer.get(), 12, item.data(), 4, 4), DS_OK);
    EXPECT_EQ(write_cursor(buffer.get()), 8u);
    ASSERT_EQ(write_at(buffer.get(), 8, item.data() + 16, 8, 2), DS_OK);
    EXPECT_EQ(write_cursor(buffer.get()), 10u);
    // Once played, the bytes may be written again.
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    mix_frames(*mixer, 9);
    EXPECT_TRUE(drained(buffer.get()));
    EXPECT_EQ(play_cursor(buffer.get()), 10u);
    EXPECT_EQ(buffer->Lock(10, 32, &first, &first_bytes, &second, &second_bytes, 0), DS_OK);
}

TEST(StreamBuffer, StopKeepsWhatWasWrittenSettingTheCursorDropsIt) {
    const WaveFormat format = pcm(2, 16, kDeviceRate);
    auto mixer = std::make_shared<Mixer>(kDeviceRate);
    BufferPtr buffer = stream_buffer(mixer, format, 100);
    EXPECT_TRUE(drained(buffer.get()));
    const std::vector<uint8_t> item = ramp_bytes(format, 40);
    ASSERT_EQ(write_at(buffer.get(), 0, item.data(), 160, 160), DS_OK);
    EXPECT_FALSE(drained(buffer.get()));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::vector<int16_t> out = mix_frames(*mixer, 10);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    mix_frames(*mixer, 10);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const std::vector<int16_t> rest = mix_frames(*mixer, 40);
    out.insert(out.end(), rest.begin(), rest.end());
    for (uint32_t f = 0; f < 40; ++f) ASSERT_EQ(out[2 * f], ramp(f, 0)) << f;
    for (size_t i = 80; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_TRUE(drained(buffer.get()));

    ASSERT_EQ(write_at(buffer.get(), 160, item.data(), 40, 40), DS_OK);
    ASSERT_EQ(buffer->SetCurrentPosition(160), DS_OK);
    EXPECT_TRUE(drained(buffer.get()));
    EXPECT_EQ(write_cursor(buffer.get()), 160u);

    SoundBuffer *copy = nullptr;
    EXPECT_EQ(static_cast<SecondaryBuffer *>(buffer.get())->duplicate(&copy), DSERR_INVALIDCALL);
    EXPECT_EQ(copy, nullptr);
}

// A step of 4.5 frames carries the voice past the last frame written: the
// play cursor then stands at the write cursor (nothing still to play), the
// frame the step passed is skipped as it arrives, and what comes after it is
// still to play from the voice's frame on.
TEST(StreamBuffer, APlayCursorCarriedPastTheWrittenBytesStandsAtTheWriteCursor) {
    constexpr uint32_t kRate = 1000;
    WaveFormat format = pcm(1, 16, 4500);
    auto mixer = std::make_shared<Mixer>(kRate);
    BufferPtr buffer = stream_buffer(mixer, format, 16);  // 32 bytes
    const std::vector<uint8_t> item = ramp_bytes(format, 12);
    ASSERT_EQ(write_at(buffer.get(), 0, item.data(), 16, 16), DS_OK);  // frames 0..7
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::vector<int16_t> out = mix_frames(*mixer, 4);  // frames 0 and 4.5, now at 9
    EXPECT_NE(out[2], 0);
    EXPECT_EQ(out[4], 0);
    uint32_t play = 0, write = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(write, 16u);
    EXPECT_EQ(play, 16u);
    EXPECT_TRUE(drained(buffer.get()));

    ASSERT_EQ(write_at(buffer.get(), 16, item.data() + 16, 8, 8), DS_OK);  // frames 8..11
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(write, 24u);
    EXPECT_EQ(play, 18u);  // frame 9: frame 8 was passed
    out = mix_frames(*mixer, 1);
    EXPECT_EQ(out[0], ramp(9, 0));
}

// The voice wraps at its last whole frame, the write cursor at the buffer's
// last byte: a stream buffer must end on a whole frame; others need not.
TEST(StreamBuffer, ASizeOfPartFramesIsRefused) {
    const WaveFormat format = pcm(2, 16, kDeviceRate);
    auto mixer = std::make_shared<Mixer>(kDeviceRate);
    for (const uint32_t bytes : {42u, 43u, 44u}) {
        for (const uint32_t streamed : {0u, DSBCAPS_STREAMED}) {
            const BufferDesc desc{36, DSBCAPS_CTRLFREQUENCY | streamed, bytes, 0, &format};
            SoundBuffer *made = nullptr;
            const bool whole = bytes % format.block_align == 0;
            EXPECT_EQ(SecondaryBuffer::create(mixer, desc, &made),
                      whole || streamed == 0 ? DS_OK : DSERR_INVALIDPARAM)
                << bytes << " bytes, flags " << desc.flags;
            BufferPtr owned(made);
        }
    }
}

// Position notifications: the mix that takes the voice to a notified byte
// releases that byte's event, whatever the step (one period may pass several,
// and the voice wraps); the one that plays the last byte written releases
// the drain's; a stop of the playing voice, by Stop, by its end when played
// once or by the device going, releases the stop's. Nothing else releases any.
TEST(StreamBuffer, NotificationsComeWhenTheVoiceGetsThere) {
    constexpr uint32_t kFrames = 16;  // mono 16-bit: events at frames 0, 4, 8 and 12
    struct Step {
        const char *action;  // "write N", "mix N", "stop", "play", "once", "lose"
        uint32_t count;
        const char *released;
    };
    struct Case {
        uint32_t device_rate, rate;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {kDeviceRate, kDeviceRate,
         {{"write", 10, ""},
          {"play", 0, ""},
          {"mix", 3, ""},  // where it stood is not reached again
          {"mix", 1, "4"},
          {"mix", 4, "8"},
          {"mix", 5, "drained"},  // frames 8 and 9, then it waits
          {"mix", 3, ""},
          {"write", 6, ""},
          {"mix", 7, "0 12 drained"},  // on to 16, which is 0 again
          {"stop", 0, "stopped"},
          {"stop", 0, ""},
          {"write", 9, ""},
          {"play", 0, ""},
          {"mix", 4, "4"},
          {"lose", 0, "stopped"}}},
        // Three frames a step: one mix passes several.
        {11025, 3 * 11025,
         {{"write", 15, ""},
          {"play", 0, ""},
          {"mix", 1, ""},
          {"mix", 3, "4 8 12"},  // from 3 to 12
          {"write", 1, ""},
          {"mix", 2, "0 drained"}}},
        // Played once: the mix that ends it passes frames on its way.
        {kDeviceRate, kDeviceRate,
         {{"write", 16, ""},
          {"once", 0, ""},
          {"mix", 10, "4 8"},
          {"mix", 8, "0 12 drained stopped"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz on " << c.device_rate << " Hz");
        auto mixer = std::make_shared<Mixer>(c.device_rate);
        const WaveFormat format = pcm(1, 16, c.rate);
        BufferPtr buffer = stream_buffer(mixer, format, kFrames);
        const char *names[] = {"0", "4", "8", "12", "drained", "stopped"};
        std::vector<Semaphore *> events;
        std::vector<PositionNotify> notify;
        for (uint32_t i = 0; i < 6; ++i) {
            events.push_back(semaphore_create(0, 1));
            notify.push_back({i < 4 ? i * 4 * format.block_align : 0, events.back()});
        }
        notify[4].offset = DSBPN_OFFSETDRAINED;
        notify[5].offset = DSBPN_OFFSETSTOP;
        ASSERT_EQ(buffer->SetNotificationPositions(6, notify.data()), DS_OK);
        const std::vector<uint8_t> item = ramp_bytes(format, 2 * kFrames);
        uint32_t sent = 0;
        for (const Step &step : c.steps) {
            const std::string action = step.action;
            if (action == "write") {
                const uint32_t at = write_cursor(buffer.get());
                ASSERT_EQ(write_at(buffer.get(), at, &item[sent * format.block_align],
                                   step.count * format.block_align,
                                   step.count * format.block_align),
                          DS_OK);
                sent += step.count;
            } else if (action == "mix") {
                mix_frames(*mixer, step.count);
            } else if (action == "play" || action == "once") {
                ASSERT_EQ(buffer->Play(0, 0, action == "play" ? DSBPLAY_LOOPING : 0), DS_OK);
            } else if (action == "stop") {
                ASSERT_EQ(buffer->Stop(), DS_OK);
            } else {
                const MixerHold hold(mixer->mutex());
                mixer->mark_lost();
            }
            std::string released;
            for (uint32_t i = 0; i < 6; ++i)
                if (semaphore_try(events[i])) released += (released.empty() ? "" : " ") + std::string(names[i]);
            EXPECT_EQ(released, step.released) << "after " << action << " " << step.count;
        }
        buffer.reset();
        for (Semaphore *event : events) semaphore_close(event);
    }
}

// Only a stream buffer offers notifications, set while it is stopped, each
// with an event and at a byte of the buffer.
TEST(StreamBuffer, NotificationsThatCannotBeSetAreRefused) {
    auto mixer = std::make_shared<Mixer>(kDeviceRate);
    const WaveFormat format = pcm(2, 16, kDeviceRate);
    Semaphore *event = semaphore_create(0, 1);
    const PositionNotify at_start{0, event};
    BufferPtr plain = make_buffer(mixer, format, std::vector<uint8_t>(64));
    EXPECT_EQ(plain->SetNotificationPositions(1, &at_start), DSERR_INVALIDCALL);

    BufferPtr buffer = stream_buffer(mixer, format, 16);
    const PositionNotify past_end{64, event}, without_event{0, nullptr};
    EXPECT_EQ(buffer->SetNotificationPositions(1, &past_end), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetNotificationPositions(1, &without_event), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetNotificationPositions(1, nullptr), DSERR_INVALIDPARAM);
    const std::vector<PositionNotify> too_many(33, at_start);
    EXPECT_EQ(buffer->SetNotificationPositions(33, too_many.data()), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetNotificationPositions(32, too_many.data()), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(buffer->SetNotificationPositions(0, nullptr), DSERR_INVALIDCALL);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_EQ(buffer->SetNotificationPositions(0, nullptr), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(buffer->Stop(), DS_OK);
    EXPECT_FALSE(semaphore_try(event));  // none left after the call with none
    buffer.reset();
    semaphore_close(event);
}

}  // namespace
