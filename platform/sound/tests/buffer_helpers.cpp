/*
 * Builds the fixtures shared by the sound tests: a test signal (the ramp) in any PCM layout, the
 * buffers that play it, and helpers that read cursors and status or drive a mixer by hand. Every
 * buffer maker goes through SecondaryBuffer::create or CreateSoundBuffer. A plain buffer is then
 * filled through Lock and Unlock, so its bytes reach the mixer the way a caller's would. Stream
 * buffers start as silence, and write_at adds audio to them piece by piece from the write cursor.
 */
#include "buffer_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "sound/sound_buffer.h"

using namespace platform;

WaveFormat pcm(uint16_t channels, uint16_t bits, uint32_t rate_hz) {
    const auto align = static_cast<uint16_t>(channels * bits / 8);
    return WaveFormat{WAVE_FORMAT_PCM, channels, rate_hz, align * rate_hz, align, bits, 0};
}

int16_t ramp(uint32_t frame, uint32_t channel) {
    // The sum wraps through uint16_t into int16_t, so long ramps go negative; frame 2 on channel 1
    // gives 74 + 5000 + 300 = 5374.
    return static_cast<int16_t>(static_cast<uint16_t>(frame * 37 + channel * 5000 + 300));
}

std::vector<uint8_t> ramp_bytes(const WaveFormat &format, uint32_t frames) {
    std::vector<uint8_t> bytes;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < format.channels; ++c) {
            const auto raw = static_cast<uint16_t>(ramp(f, c));
            if (format.bits_per_sample == 8) {
                // 8-bit PCM is unsigned: the top byte with its sign bit flipped.
                bytes.push_back(static_cast<uint8_t>((raw >> 8) ^ 0x80));
            } else {
                // 16-bit samples are stored low byte first.
                bytes.push_back(static_cast<uint8_t>(raw));
                bytes.push_back(static_cast<uint8_t>(raw >> 8));
            }
        }
    return bytes;
}

int16_t ramp_played(const WaveFormat &format, uint32_t frame, uint32_t channel) {
    // A mono buffer holds only channel 0, which plays on both sides.
    const int16_t sample = ramp(frame, format.channels == 2 ? channel : 0);
    // 8-bit data keeps only the top byte, so 5374 (0x14FE) plays as 5120 (0x1400).
    if (format.bits_per_sample == 8) return static_cast<int16_t>(sample & ~0xFF);
    return sample;
}

namespace {

// Writes `bytes` over the whole buffer through Lock and Unlock.
void fill(SoundBuffer *buffer, const std::vector<uint8_t> &bytes) {
    void *first = nullptr;
    uint32_t first_bytes = 0;
    // With DSBLOCK_ENTIREBUFFER the whole buffer comes back as the first piece, whatever offset
    // and size are passed.
    EXPECT_EQ(buffer->Lock(0, 0, &first, &first_bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER),
              DS_OK);
    EXPECT_EQ(first_bytes, bytes.size());
    // The copy is clamped so that a size mismatch fails the test above without overrunning either
    // side.
    std::memcpy(first, bytes.data(), std::min<size_t>(first_bytes, bytes.size()));
    EXPECT_EQ(buffer->Unlock(first, first_bytes, nullptr, 0), DS_OK);
}

}  // namespace

BufferPtr make_buffer(const std::shared_ptr<Mixer> &mixer, const WaveFormat &format,
                      const std::vector<uint8_t> &bytes) {
    const BufferDesc desc{36, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY,
                          static_cast<uint32_t>(bytes.size()), 0, &format};
    SoundBuffer *made = nullptr;
    EXPECT_EQ(SecondaryBuffer::create(mixer, desc, &made), DS_OK);
    BufferPtr buffer(made);
    if (buffer) fill(buffer.get(), bytes);
    return buffer;
}

BufferPtr buffer_on(SoundDevice *device, const WaveFormat &format,
                    const std::vector<uint8_t> &bytes) {
    const BufferDesc desc{36, DSBCAPS_CTRLVOLUME, static_cast<uint32_t>(bytes.size()), 0,
                          &format};
    SoundBuffer *made = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&desc, &made, nullptr), DS_OK);
    BufferPtr buffer(made);
    if (buffer) fill(buffer.get(), bytes);
    return buffer;
}

namespace {

BufferDesc stream_desc(const WaveFormat &format, uint32_t frames) {
    // The size is a whole number of frames, which a stream buffer requires.
    return BufferDesc{36, DSBCAPS_CTRLFREQUENCY | DSBCAPS_STREAMED, frames * format.block_align, 0,
                      &format};
}

}  // namespace

BufferPtr stream_buffer(const std::shared_ptr<Mixer> &mixer, const WaveFormat &format,
                        uint32_t frames) {
    const BufferDesc desc = stream_desc(format, frames);
    SoundBuffer *made = nullptr;
    EXPECT_EQ(SecondaryBuffer::create(mixer, desc, &made), DS_OK);
    return BufferPtr(made);
}

BufferPtr stream_buffer_on(SoundDevice *device, const WaveFormat &format, uint32_t frames) {
    const BufferDesc desc = stream_desc(format, frames);
    SoundBuffer *made = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&desc, &made, nullptr), DS_OK);
    return BufferPtr(made);
}

HResult write_at(SoundBuffer *buffer, uint32_t offset, const uint8_t *bytes, uint32_t size,
                 uint32_t counted) {
    void *first = nullptr, *second = nullptr;
    uint32_t first_bytes = 0, second_bytes = 0;
    // A stream buffer refuses a region that overlaps its unplayed bytes; the error is returned
    // with nothing written or unlocked.
    const HResult locked =
        buffer->Lock(offset, size, &first, &first_bytes, &second, &second_bytes, 0);
    if (locked != DS_OK) return locked;
    // All `size` bytes are copied, so padding past `counted` lands in the buffer but is never
    // counted as written.
    std::memcpy(first, bytes, first_bytes);
    if (second != nullptr) std::memcpy(second, bytes + first_bytes, second_bytes);
    // `counted` fills the first piece first and the rest goes to the second: with 400 bytes in the
    // first piece, counted 500 unlocks 400 and 100.
    const uint32_t counted_first = std::min(counted, first_bytes);
    return buffer->Unlock(first, counted_first, second, counted - counted_first);
}

BufferPtr constant_buffer(const std::shared_ptr<Mixer> &mixer, uint32_t rate_hz, int16_t sample,
                          uint32_t frames) {
    std::vector<uint8_t> bytes(frames * 4);
    // Each two-byte slot of both channels gets the sample in native byte order.
    for (size_t i = 0; i < bytes.size(); i += 2) std::memcpy(&bytes[i], &sample, 2);
    return make_buffer(mixer, pcm(2, 16, rate_hz), bytes);
}

std::vector<int16_t> mix_frames(Mixer &mixer, uint32_t frames) {
    std::vector<int16_t> out(2 * size_t{frames});
    for (uint32_t done = 0; done < frames;) {
        // The mixer takes at most kMixChunkFrames per call; the output offset doubles `done`
        // because frames are interleaved stereo.
        const uint32_t n = std::min(frames - done, kMixChunkFrames);
        mixer.mix(out.data() + 2 * size_t{done}, n);
        done += n;
    }
    return out;
}

uint32_t play_cursor(SoundBuffer *buffer) {
    uint32_t play = 0;
    EXPECT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    return play;
}

uint32_t status_of(SoundBuffer *buffer) {
    uint32_t status = 0;
    EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
    return status;
}

bool wait_until(const std::function<bool()> &condition) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        if (condition()) return true;
        // Polls every 2 ms until a 10 s deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last check, so a condition that became true right at the deadline still counts.
    return condition();
}

bool wait_until_stopped(SoundBuffer *buffer) {
    return wait_until([buffer] { return (status_of(buffer) & DSBSTATUS_PLAYING) == 0; });
}
