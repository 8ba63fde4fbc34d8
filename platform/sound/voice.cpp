#include "voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "system/semaphore.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {
namespace {

constexpr uint64_t kOne = uint64_t{1} << 32;
constexpr uint64_t kFractionMask = kOne - 1;
constexpr float kFraction = 0x1p-31f;

// Sample access per data format; 8-bit data is scaled to the 16-bit range.
template <int Channels, int Bytes>
struct Format {
    static constexpr size_t kFrameBytes = Channels * Bytes;
    static float sample(const uint8_t *frame, int channel) {
        const uint8_t *at = frame + channel * Bytes;
        if constexpr (Bytes == 1) {
            return static_cast<float>((static_cast<int32_t>(*at) - 128) * 256);
        } else {
            int16_t value;
            std::memcpy(&value, at, sizeof value);
            return value;
        }
    }
};

// The fraction of a 32.32 position in units of 2^-31 (a signed conversion is cheaper).
inline int32_t fraction_bits(uint64_t position) {
    return static_cast<int32_t>((position >> 1) & 0x7FFFFFFF);
}

inline float fraction_of(uint64_t position) {
    return static_cast<float>(fraction_bits(position)) * kFraction;
}

template <class F, int Channels>
inline void add_frame(const uint8_t *data, size_t frame, size_t next, float fraction,
                      float gain_left, float gain_right, float *out) {
    const uint8_t *a = data + frame * F::kFrameBytes;
    const uint8_t *b = data + next * F::kFrameBytes;
    const float l0 = F::sample(a, 0);
    const float left = l0 + (F::sample(b, 0) - l0) * fraction;
    float right = left;
    if constexpr (Channels == 2) {
        const float r0 = F::sample(a, 1);
        right = r0 + (F::sample(b, 1) - r0) * fraction;
    }
    out[0] += left * gain_left;
    out[1] += right * gain_right;
}

#ifdef __SSE2__
// 16-bit stereo resampled four output frames at a time, as the one-frame
// loop computes them, operation for operation: each frame's source frame and
// the one after it come in one load, [l0 r0 l1 r1]; the four fractions are
// kept as the positions' low 32 bits in the lanes of one register, which
// advance with the positions. Returns the frames mixed (a multiple of four)
// and moves `position` past them.
size_t mix_stereo16_vector(const Voice &voice, uint64_t &position, float *mix, uint32_t count) {
    const uint64_t step = voice.step;
    const uint8_t *data = voice.data;
    const auto load = [data](uint64_t at) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(data + (at >> 32) * 4));
    };
    // Left, right of a frame and of the next one, as [a b] pairs of frames:
    // the ends [a0 left, right, b0 left, right] and the nexts of the same.
    const auto widen_low = [](__m128i pairs) {
        return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(pairs, pairs), 16));
    };
    const auto widen_high = [](__m128i pairs) {
        return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(pairs, pairs), 16));
    };
    const __m128 gains =
        _mm_setr_ps(voice.gain_left, voice.gain_right, voice.gain_left, voice.gain_right);
    const __m128 unit = _mm_set1_ps(kFraction);
    const auto low = [](uint64_t at) { return static_cast<int32_t>(static_cast<uint32_t>(at)); };
    __m128i fractions =
        _mm_setr_epi32(low(position), low(position + step), low(position + 2 * step),
                       low(position + 3 * step));
    const __m128i advance = _mm_set1_epi32(low(4 * step));
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint64_t second = position + step, third = second + step, fourth = third + step;
        const __m128i first_pairs = _mm_unpacklo_epi32(load(position), load(second));
        const __m128i last_pairs = _mm_unpacklo_epi32(load(third), load(fourth));
        const __m128 fraction =
            _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fractions, 1)), unit);
        fractions = _mm_add_epi32(fractions, advance);
        const __m128 first_ends = widen_low(first_pairs), first_nexts = widen_high(first_pairs);
        const __m128 last_ends = widen_low(last_pairs), last_nexts = widen_high(last_pairs);
        // [f0 f0 f1 f1] without a copy of the fractions: the integer shuffle
        // moves the bits unchanged.
        const __m128 first_fractions =
            _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(fraction), 0x50));
        const __m128 first_at = _mm_add_ps(
            first_ends, _mm_mul_ps(_mm_sub_ps(first_nexts, first_ends), first_fractions));
        const __m128 last_at =
            _mm_add_ps(last_ends, _mm_mul_ps(_mm_sub_ps(last_nexts, last_ends),
                                             _mm_unpackhi_ps(fraction, fraction)));
        float *out = mix + 2 * i;
        _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_mul_ps(first_at, gains)));
        _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), _mm_mul_ps(last_at, gains)));
        position = fourth + step;
    }
    return i;
}
#endif

// `count` frames whose source frame and the one after it both lie inside the
// data; returns the new position. `Vector` lets the vector unit's loops run.
template <bool Vector, class F, int Channels>
uint64_t mix_inside(const Voice &voice, uint64_t position, float *mix, uint32_t count) {
    const float gain_left = voice.gain_left;
    const float gain_right = voice.gain_right;
    if (voice.step == kOne && static_cast<uint32_t>(position) == 0) {
        // Same rate, on a frame: a plain scaled copy.
        const uint8_t *source = voice.data + (position >> 32) * F::kFrameBytes;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t *frame = source + i * F::kFrameBytes;
            const float left = F::sample(frame, 0);
            const float right = Channels == 2 ? F::sample(frame, 1) : left;
            mix[2 * i] += left * gain_left;
            mix[2 * i + 1] += right * gain_right;
        }
        return position + uint64_t{count} * kOne;
    }
    const uint64_t step = voice.step;
    size_t i = 0;
#ifdef __SSE2__
    if constexpr (Vector && Channels == 2 && F::kFrameBytes == 4)
        i = mix_stereo16_vector(voice, position, mix, count);
#endif
    for (; i < count; ++i) {
        const size_t frame = position >> 32;
        add_frame<F, Channels>(voice.data, frame, frame + 1, fraction_of(position), gain_left,
                               gain_right, mix + 2 * i);
        position += step;
    }
    return position;
}

// Mixes `count` output frames. With `last_alone`, the last of them falls
// exactly on a source frame and reads that frame only: the one after it may
// not have been written yet.
template <bool Vector, class F, int Channels>
void mix_format(Voice &voice, float *mix, uint32_t count, bool last_alone) {
    const uint64_t end = uint64_t{voice.frames} << 32;
    const uint64_t last = uint64_t{voice.frames - 1} << 32;
    uint64_t position = voice.position;
    const uint32_t interpolated = last_alone ? count - 1 : count;
    uint32_t done = 0;
    while (done < interpolated) {
        if (position >= end) {
            if (!voice.looping) break;
            position %= end;
        }
        if (position < last) {
            const uint64_t inside = (last - position + voice.step - 1) / voice.step;
            const auto n = static_cast<uint32_t>(std::min<uint64_t>(interpolated - done, inside));
            position = mix_inside<Vector, F, Channels>(voice, position, mix + 2 * done, n);
            done += n;
        } else {
            // The last frame leads into the first when looping, else holds.
            const uint32_t next = voice.looping ? 0 : voice.frames - 1;
            add_frame<F, Channels>(voice.data, voice.frames - 1, next, fraction_of(position),
                                   voice.gain_left, voice.gain_right, mix + 2 * done);
            position += voice.step;
            ++done;
        }
    }
    if (last_alone) {
        if (position >= end && voice.looping) position %= end;
        if (position < end) {
            const size_t frame = position >> 32;
            add_frame<F, Channels>(voice.data, frame, frame, 0.0f, voice.gain_left,
                                   voice.gain_right, mix + 2 * done);
            position += voice.step;
        }
    }
    if (position >= end) {
        if (voice.looping) {
            position %= end;
        } else {
            voice.playing = false;
            position = 0;
        }
    }
    voice.position = position;
}

int64_t frame_bytes(const Voice &voice) { return voice.channels * voice.bytes_per_sample; }

// A streamed voice with at least one whole frame written: the last position,
// relative to the voice's own frame, that needs nothing beyond what was written.
uint64_t written_limit(const Voice &voice) {
    return (static_cast<uint64_t>(voice.written / frame_bytes(voice)) - 1) << 32;
}

template <bool Vector>
void mix_any(Voice &voice, float *mix, uint32_t count) {
    if (!voice.playing || voice.frames == 0 || voice.step == 0) return;
    bool last_alone = false;
    uint64_t consumed = 0;  // source frames a streamed voice moves past
    if (voice.streamed) {
        count = playable_frames(voice, count);
        if (count == 0) return;
        const uint64_t last = (voice.position & kFractionMask) + uint64_t{count - 1} * voice.step;
        last_alone = last == written_limit(voice);
        consumed = (last + voice.step) >> 32;
    }
    const int kind = voice.channels * 4 + voice.bytes_per_sample;
    switch (kind) {
    case 1 * 4 + 1: mix_format<Vector, Format<1, 1>, 1>(voice, mix, count, last_alone); break;
    case 1 * 4 + 2: mix_format<Vector, Format<1, 2>, 1>(voice, mix, count, last_alone); break;
    case 2 * 4 + 1: mix_format<Vector, Format<2, 1>, 2>(voice, mix, count, last_alone); break;
    default: mix_format<Vector, Format<2, 2>, 2>(voice, mix, count, last_alone); break;
    }
    if (voice.streamed) {
        // A one-shot stream buffer that reached its end has nothing ahead.
        voice.written =
            voice.playing ? voice.written - static_cast<int64_t>(consumed) * frame_bytes(voice) : 0;
    }
}

}  // namespace

uint64_t voice_step(uint32_t frequency_hz, uint32_t rate_hz) {
    return (uint64_t{frequency_hz} << 32) / rate_hz;
}

float gain_of(int32_t millibels) {
    if (millibels <= -10000) return 0.0f;
    return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

uint32_t playable_frames(const Voice &voice, uint32_t count) {
    if (voice.written < frame_bytes(voice) || voice.step == 0) return 0;
    const uint64_t limit = written_limit(voice);
    const uint64_t phase = voice.position & kFractionMask;
    if (phase > limit) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(count, (limit - phase) / voice.step + 1));
}

bool voice_has_sound_left(const Voice &voice) {
    return voice.playing && voice.frames > 0 && (!voice.streamed || playable_frames(voice, 1) > 0);
}

void mix_voice(Voice &voice, float *mix, uint32_t count) { mix_any<true>(voice, mix, count); }

void mix_voice_plain(Voice &voice, float *mix, uint32_t count) {
    mix_any<false>(voice, mix, count);
}

void mix_voice_with_events(Voice &voice, float *mix, uint32_t count, DueEvents &due) {
    const auto from = static_cast<uint32_t>(voice.position >> 32);
    const int64_t written = voice.written;
    const bool had_sound = voice_has_sound_left(voice);
    const bool was_playing = voice.playing;
    mix_voice(voice, mix, count);
    const bool stopped = was_playing && !voice.playing;
    // What was written ahead falls by what the voice consumed; a one-shot
    // voice that stopped went on to its end, and its count was cleared.
    const uint64_t moved = stopped ? voice.frames - from
                                   : static_cast<uint64_t>(written - voice.written) / frame_bytes(voice);
    const bool drained = had_sound && !voice_has_sound_left(voice);
    for (uint32_t i = 0; i < voice.event_count; ++i) {
        const VoiceEvent &event = voice.events[i];
        bool reached = false;
        if (event.kind == VoiceEvent::kAtFrame) {
            // From where it stood, the voice reaches the frame after this
            // distance, or after a whole round when it stood on it.
            const uint32_t distance = (event.frame + voice.frames - from) % voice.frames;
            reached = moved >= (distance == 0 ? voice.frames : distance);
        } else {
            reached = event.kind == VoiceEvent::kDrained ? drained : stopped;
        }
        if (!reached) continue;
        if (due.count < DueEvents::kRoom)
            due.events[due.count++] = event.event;
        else
            semaphore_release(event.event);
    }
}

void signal_voice_stopped(const Voice &voice) {
    for (uint32_t i = 0; i < voice.event_count; ++i)
        if (voice.events[i].kind == VoiceEvent::kStopped) semaphore_release(voice.events[i].event);
}

void drain_mix(float *mix, int16_t *out, uint32_t count) {
    const size_t samples = 2 * size_t{count};
    size_t i = 0;
#ifdef __SSE2__
    // Round to nearest and pack with saturation: sixteen samples at a time.
    // The sums stay far inside the 32-bit range, so the pack alone clips.
    const __m128 silence = _mm_setzero_ps();
    for (; i + 16 <= samples; i += 16) {
        float *in = mix + i;
        const __m128i a = _mm_cvtps_epi32(_mm_loadu_ps(in));
        const __m128i b = _mm_cvtps_epi32(_mm_loadu_ps(in + 4));
        const __m128i c = _mm_cvtps_epi32(_mm_loadu_ps(in + 8));
        const __m128i d = _mm_cvtps_epi32(_mm_loadu_ps(in + 12));
        auto *to = reinterpret_cast<__m128i *>(out + i);
        _mm_storeu_si128(to, _mm_packs_epi32(a, b));
        _mm_storeu_si128(to + 1, _mm_packs_epi32(c, d));
        for (int k = 0; k < 16; k += 4) _mm_storeu_ps(in + k, silence);
    }
#endif
    for (; i < samples; ++i) {
        out[i] = static_cast<int16_t>(std::lrint(std::clamp(mix[i], -32768.0f, 32767.0f)));
        mix[i] = 0.0f;
    }
}

}  // namespace platform
