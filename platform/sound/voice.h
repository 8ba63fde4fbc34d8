// One secondary buffer as the mixer sees it, and the mixing of one voice into
// a period. The mix runs on the device's mixer thread under its Mixer's lock:
// nothing here allocates, blocks or fails.
#pragma once

#include <cstdint>

namespace platform {

struct Semaphore;

// An event of a stream buffer's voice, released by the mix: when the voice
// reaches frame `frame`, when it has played everything written to it, or
// when it stops.
struct VoiceEvent {
    enum Kind : uint8_t { kAtFrame, kDrained, kStopped };
    Kind kind;
    uint32_t frame;
    Semaphore *event;
};

constexpr uint32_t kMaxVoiceEvents = 32;

struct Voice {
    const uint8_t *data = nullptr;  // interleaved PCM of `frames` whole frames
    uint32_t frames = 0;
    uint8_t channels = 1;          // 1 or 2
    uint8_t bytes_per_sample = 2;  // 1 = unsigned 8-bit, 2 = signed 16-bit
    bool playing = false;
    bool looping = false;
    // A stream buffer's voice plays only what was written ahead of it:
    // `written` counts those bytes from the frame at `position` on. It falls
    // below 0 when a step of more than one frame carries the position past
    // what was written; those frames are skipped as they arrive.
    bool streamed = false;
    int64_t written = 0;
    uint32_t frequency_hz = 0;  // the rate the data is played at
    uint64_t position = 0;      // source frame, 32.32 fixed point
    uint64_t step = 0;          // source frames per output frame, 32.32 fixed point
    float gain_left = 1.0f;
    float gain_right = 1.0f;
    const VoiceEvent *events = nullptr;  // a streamed voice's, owned by its buffer
    uint32_t event_count = 0;            // at most kMaxVoiceEvents
    Voice *prev = nullptr;  // links of the Mixer's list
    Voice *next = nullptr;
};

// The 32.32 step of data at `frequency_hz` on a device at `rate_hz`.
uint64_t voice_step(uint32_t frequency_hz, uint32_t rate_hz);

// Linear gain of an attenuation in hundredths of a decibel (0 or below);
// -10000 and below is silence.
float gain_of(int32_t millibels);

// A streamed voice: how many of its next `count` output frames can be mixed
// from what was written. Each needs its source frame and, unless it falls
// exactly on that frame, the frame after it.
uint32_t playable_frames(const Voice &voice, uint32_t count);

// Whether the voice has sound left to play: it plays, and a streamed voice
// has a frame written ahead of it.
bool voice_has_sound_left(const Voice &voice);

// Adds `count` output frames of the voice to `mix` (interleaved stereo) and
// advances its position by what it consumed, resampling linearly. A looping
// voice wraps; a one-shot voice that reaches its end stops with its position
// back at the start, and contributes nothing further. A streamed voice that
// reaches the end of what was written waits there: it adds nothing more and
// keeps its position and phase until more is written.
void mix_voice(Voice &voice, float *mix, uint32_t count);
// The same without the vector unit's loops, as a machine without one mixes;
// its output is the same to the bit.
void mix_voice_plain(Voice &voice, float *mix, uint32_t count);

// Events reached in a mix, to be released once the mixer's lock is let go,
// so that the writers they wake do not find it held; an event that finds no
// room is released at once.
struct DueEvents {
    static constexpr uint32_t kRoom = 256;
    Semaphore *events[kRoom];
    uint32_t count = 0;
};

// Mixes a streamed voice as mix_voice does, and adds the events it reached to
// `due`: each frame it arrived at, its drain when it played the last of what
// was written, and its stop when a one-shot voice reached its end.
void mix_voice_with_events(Voice &voice, float *mix, uint32_t count, DueEvents &due);
// Releases the events of a voice that stops.
void signal_voice_stopped(const Voice &voice);

// Interleaved stereo mix to 16-bit samples, rounded and clipped; leaves the
// mix silent for the next period, so that it is cleared on the way.
void drain_mix(float *mix, int16_t *out, uint32_t count);

}  // namespace platform
