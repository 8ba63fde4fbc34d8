#include "pcm_convert.h"

#include <cstring>

#include "byte_order.h"

namespace platform {
namespace {

// The 16 most significant bits of a sample of SampleBytes bytes.
template <uint32_t SampleBytes>
inline int16_t pcm_sample(const uint8_t *src) {
    if constexpr (SampleBytes == 1) {
        return static_cast<int16_t>((src[0] ^ 0x80) << 8);
    } else if constexpr (SampleBytes == 4) {
        uint32_t value;
        std::memcpy(&value, src, sizeof value);
        return static_cast<int16_t>(value >> 16);
    } else {
        return load_s16le(src + SampleBytes - 2);
    }
}

// Both float converters use selects rather than branches, so that loops over
// them vectorise (with floating-point traps assumed off, see CMakeLists.txt).

// x times 32767 (x of 0 or more) or 32768 (below 0) in double precision,
// truncated toward zero.
inline int16_t double_sample(const uint8_t *src) {
    double x;
    std::memcpy(&x, src, sizeof x);
    double scaled = x * (x >= 0.0 ? 32767.0 : 32768.0);
    scaled = scaled > 32767.0 ? 32767.0 : scaled;
    scaled = scaled < -32768.0 ? -32768.0 : scaled;
    scaled = x == x ? scaled : 0.0;  // NaN
    return static_cast<int16_t>(static_cast<int32_t>(scaled));
}

// The same for a float, whose product is exact in double precision; worked
// out in single precision, twice as many samples to a vector: y = x * 32768
// is exact, and for x above 0 the product x * 32767 = y - x truncates to y's
// whole part, less one when y's fraction lies below x.
inline int16_t single_sample(const uint8_t *src) {
    float x;
    std::memcpy(&x, src, sizeof x);
    float y = x * 32768.0f;
    y = y > 32768.0f ? 32768.0f : y;
    y = y < -32768.0f ? -32768.0f : y;
    y = x == x ? y : 0.0f;  // NaN
    const auto whole = static_cast<int32_t>(y);
    const float fraction = y - static_cast<float>(whole);
    return static_cast<int16_t>(whole - static_cast<int32_t>((x > 0.0f) & (fraction < x)));
}

// Converts the first channels samples of every frame. Frames without padding
// or further channels make one flat run of samples, the loop that vectorises;
// source and output never overlap.
template <uint32_t InBytes, typename Out, Out (*Sample)(const uint8_t *)>
void convert_frames(const uint8_t *__restrict src, uint32_t frames, uint32_t src_block,
                    uint32_t channels, uint8_t *__restrict dst) {
    if (src_block == channels * InBytes) {
        const size_t count = static_cast<size_t>(frames) * channels;
        for (size_t i = 0; i < count; ++i) {
            const Out sample = Sample(src + i * InBytes);
            std::memcpy(dst + i * sizeof(Out), &sample, sizeof sample);
        }
        return;
    }
    for (uint32_t f = 0; f < frames; ++f, src += src_block) {
        for (uint32_t c = 0; c < channels; ++c, dst += sizeof(Out)) {
            const Out sample = Sample(src + c * InBytes);
            std::memcpy(dst, &sample, sizeof sample);
        }
    }
}

inline uint8_t byte_sample(const uint8_t *src) { return *src; }

}  // namespace

void pcm_to_s16(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t sample_bytes,
                uint32_t channels, uint8_t *dst) {
    switch (sample_bytes) {
    case 1: convert_frames<1, int16_t, pcm_sample<1>>(src, frames, src_block, channels, dst); break;
    case 2: convert_frames<2, int16_t, pcm_sample<2>>(src, frames, src_block, channels, dst); break;
    case 3: convert_frames<3, int16_t, pcm_sample<3>>(src, frames, src_block, channels, dst); break;
    case 4: convert_frames<4, int16_t, pcm_sample<4>>(src, frames, src_block, channels, dst); break;
    }
}

void pcm8_to_u8(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t channels,
                uint8_t *dst) {
    convert_frames<1, uint8_t, byte_sample>(src, frames, src_block, channels, dst);
}

void float_to_s16(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t sample_bytes,
                  uint32_t channels, uint8_t *dst) {
    if (sample_bytes == 4) {
        convert_frames<4, int16_t, single_sample>(src, frames, src_block, channels, dst);
    } else if (sample_bytes == 8) {
        convert_frames<8, int16_t, double_sample>(src, frames, src_block, channels, dst);
    }
}

}  // namespace platform
