#include "voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// `count` frames whose source frame and the one after it both lie inside the
// data; returns the new position.
template <class F, int Channels>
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
    if constexpr (Channels == 2 && F::kFrameBytes == 4) {
        // 16-bit stereo, two output frames at a time in the four lanes: each
        // one's source frame and the frame after it in one load, [l0 r0 l1 r1],
        // interpolated as [left right left right].
        const __m128 gains = _mm_setr_ps(gain_left, gain_right, gain_left, gain_right);
        for (; i + 2 <= count; i += 2) {
            const uint64_t second = position + step;
            const __m128i a = _mm_loadl_epi64(
                reinterpret_cast<const __m128i *>(voice.data + (position >> 32) * 4));
            const __m128i b = _mm_loadl_epi64(
                reinterpret_cast<const __m128i *>(voice.data + (second >> 32) * 4));
            const __m128i pairs = _mm_unpacklo_epi32(a, b);  // a0 b0 a1 b1
            const __m128i ends_wide = _mm_srai_epi32(_mm_unpacklo_epi16(pairs, pairs), 16);
            const __m128i nexts_wide = _mm_srai_epi32(_mm_unpackhi_epi16(pairs, pairs), 16);
            const __m128 ends = _mm_cvtepi32_ps(ends_wide);    // a0 left, right, b0 left, right
            const __m128 nexts = _mm_cvtepi32_ps(nexts_wide);  // the same of a1 and b1
            const __m128i fraction_units =
                _mm_setr_epi32(fraction_bits(position), fraction_bits(second), 0, 0);
            const __m128 fraction = _mm_mul_ps(_mm_cvtepi32_ps(fraction_units), _mm_set1_ps(kFraction));
            const __m128 at = _mm_add_ps(
                ends, _mm_mul_ps(_mm_sub_ps(nexts, ends), _mm_unpacklo_ps(fraction, fraction)));
            float *out = mix + 2 * i;
            _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_mul_ps(at, gains)));
            position = second + step;
        }
    }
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
template <class F, int Channels>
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
            position = mix_inside<F, Channels>(voice, position, mix + 2 * done, n);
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

}  // namespace

uint64_t voice_step(uint32_t frequency_hz, uint32_t rate_hz) {
    return (uint64_t{frequency_hz} << 32) / rate_hz;
}

float gain_of(int32_t millibels) {
    if (millibels <= -10000) return 0.0f;
    return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

uint32_t playable_frames(const Voice &voice, uint32_t count) {
    const int64_t frame_bytes = voice.channels * voice.bytes_per_sample;
    if (voice.written < frame_bytes || voice.step == 0) return 0;
    // The last position that needs nothing beyond the written frames.
    const uint64_t limit = (static_cast<uint64_t>(voice.written / frame_bytes) - 1) << 32;
    const uint64_t phase = voice.position & kFractionMask;
    if (phase > limit) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(count, (limit - phase) / voice.step + 1));
}

void mix_voice(Voice &voice, float *mix, uint32_t count) {
    if (!voice.playing || voice.frames == 0 || voice.step == 0) return;
    bool last_alone = false;
    uint64_t consumed = 0;  // source frames a streamed voice moves past
    if (voice.streamed) {
        count = playable_frames(voice, count);
        if (count == 0) return;
        const int64_t frame_bytes = voice.channels * voice.bytes_per_sample;
        const uint64_t phase = voice.position & kFractionMask;
        const uint64_t last = phase + uint64_t{count - 1} * voice.step;
        last_alone = last == (static_cast<uint64_t>(voice.written / frame_bytes) - 1) << 32;
        consumed = (last + voice.step) >> 32;
    }
    const int kind = voice.channels * 4 + voice.bytes_per_sample;
    switch (kind) {
    case 1 * 4 + 1: mix_format<Format<1, 1>, 1>(voice, mix, count, last_alone); break;
    case 1 * 4 + 2: mix_format<Format<1, 2>, 1>(voice, mix, count, last_alone); break;
    case 2 * 4 + 1: mix_format<Format<2, 1>, 2>(voice, mix, count, last_alone); break;
    default: mix_format<Format<2, 2>, 2>(voice, mix, count, last_alone); break;
    }
    if (voice.streamed) {
        // A one-shot stream buffer that reached its end has nothing ahead.
        voice.written = voice.playing ? voice.written - static_cast<int64_t>(consumed) *
                                                            voice.channels * voice.bytes_per_sample
                                      : 0;
    }
}

void drain_mix(float *mix, int16_t *out, uint32_t count) {
    uint32_t i = 0;
#ifdef __SSE2__
    // Round to nearest and pack with saturation: eight samples at a time. The
    // sums stay far inside the 32-bit range, so the pack alone clips.
    const __m128 silence = _mm_setzero_ps();
    for (; i + 8 <= 2 * count; i += 8) {
        const __m128i low = _mm_cvtps_epi32(_mm_loadu_ps(mix + i));
        const __m128i high = _mm_cvtps_epi32(_mm_loadu_ps(mix + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packs_epi32(low, high));
        _mm_storeu_ps(mix + i, silence);
        _mm_storeu_ps(mix + i + 4, silence);
    }
#endif
    for (; i < 2 * count; ++i) {
        out[i] = static_cast<int16_t>(std::lrint(std::clamp(mix[i], -32768.0f, 32767.0f)));
        mix[i] = 0.0f;
    }
}

}  // namespace platform
