#include "voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

constexpr uint64_t kOne = uint64_t{1} << 32;
constexpr float kFraction = 0x1p-32f;

// Sample access per data format; 8-bit data is scaled to the 16-bit range.
template <int Channels, int Bytes>
struct Format {
    static float sample(const uint8_t *data, uint32_t frame, int channel) {
        const uint8_t *at = data + (static_cast<size_t>(frame) * Channels + channel) * Bytes;
        if constexpr (Bytes == 1) {
            return static_cast<float>((static_cast<int32_t>(*at) - 128) * 256);
        } else {
            int16_t value;
            std::memcpy(&value, at, sizeof value);
            return value;
        }
    }
};

template <class F, int Channels>
inline void add_frame(const uint8_t *data, uint32_t frame, uint32_t next, float fraction,
                      float gain_left, float gain_right, float *out) {
    const float l0 = F::sample(data, frame, 0);
    const float left = l0 + (F::sample(data, next, 0) - l0) * fraction;
    float right = left;
    if constexpr (Channels == 2) {
        const float r0 = F::sample(data, frame, 1);
        right = r0 + (F::sample(data, next, 1) - r0) * fraction;
    }
    out[0] += left * gain_left;
    out[1] += right * gain_right;
}

// `count` frames whose source frame and the one after it both lie inside the
// data; returns the new position.
template <class F, int Channels>
uint64_t mix_inside(const Voice &voice, uint64_t position, float *mix, uint32_t count) {
    const uint8_t *data = voice.data;
    const float gain_left = voice.gain_left;
    const float gain_right = voice.gain_right;
    if (voice.step == kOne && static_cast<uint32_t>(position) == 0) {
        // Same rate, on a frame: a plain scaled copy.
        const auto first = static_cast<uint32_t>(position >> 32);
        for (uint32_t i = 0; i < count; ++i) {
            const float left = F::sample(data, first + i, 0);
            const float right = Channels == 2 ? F::sample(data, first + i, 1) : left;
            mix[2 * i] += left * gain_left;
            mix[2 * i + 1] += right * gain_right;
        }
        return position + uint64_t{count} * kOne;
    }
    const uint64_t step = voice.step;
    for (uint32_t i = 0; i < count; ++i) {
        const auto frame = static_cast<uint32_t>(position >> 32);
        const float fraction = static_cast<float>(static_cast<uint32_t>(position)) * kFraction;
        add_frame<F, Channels>(data, frame, frame + 1, fraction, gain_left, gain_right,
                               mix + 2 * i);
        position += step;
    }
    return position;
}

template <class F, int Channels>
void mix_format(Voice &voice, float *mix, uint32_t count) {
    const uint64_t end = uint64_t{voice.frames} << 32;
    const uint64_t last = uint64_t{voice.frames - 1} << 32;
    uint64_t position = voice.position;
    uint32_t done = 0;
    while (done < count) {
        if (position >= end) {
            if (!voice.looping) break;
            position %= end;
        }
        if (position < last) {
            const uint64_t inside = (last - position + voice.step - 1) / voice.step;
            const auto n = static_cast<uint32_t>(std::min<uint64_t>(count - done, inside));
            position = mix_inside<F, Channels>(voice, position, mix + 2 * done, n);
            done += n;
        } else {
            // The last frame leads into the first when looping, else holds.
            const uint32_t next = voice.looping ? 0 : voice.frames - 1;
            const float fraction = static_cast<float>(static_cast<uint32_t>(position)) * kFraction;
            add_frame<F, Channels>(voice.data, voice.frames - 1, next, fraction, voice.gain_left,
                                   voice.gain_right, mix + 2 * done);
            position += voice.step;
            ++done;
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

void mix_voice(Voice &voice, float *mix, uint32_t count) {
    if (!voice.playing || voice.frames == 0 || voice.step == 0) return;
    const int kind = voice.channels * 4 + voice.bytes_per_sample;
    switch (kind) {
    case 1 * 4 + 1: mix_format<Format<1, 1>, 1>(voice, mix, count); break;
    case 1 * 4 + 2: mix_format<Format<1, 2>, 1>(voice, mix, count); break;
    case 2 * 4 + 1: mix_format<Format<2, 1>, 2>(voice, mix, count); break;
    default: mix_format<Format<2, 2>, 2>(voice, mix, count); break;
    }
}

void mix_to_s16(const float *mix, int16_t *out, uint32_t count) {
    for (uint32_t i = 0; i < 2 * count; ++i) {
        const float clipped = std::clamp(mix[i], -32768.0f, 32767.0f);
        // Round half away from zero; this form vectorises, unlike lrintf.
        out[i] = static_cast<int16_t>(clipped + (clipped < 0.0f ? -0.5f : 0.5f));
    }
}

}  // namespace platform
