#include "pcm_convert.h"

#include <cstring>

#include "byte_order.h"

namespace platform {
namespace {

// The 16 most significant bits of a sample of SampleBytes bytes.
template <uint32_t SampleBytes>
inline void pcm_sample(const uint8_t *src, uint8_t *dst) {
    if constexpr (SampleBytes == 1) {
        dst[0] = 0;
        dst[1] = src[0] ^ 0x80;
    } else {
        dst[0] = src[SampleBytes - 2];
        dst[1] = src[SampleBytes - 1];
    }
}

template <typename Float>
inline void float_sample(const uint8_t *src, uint8_t *dst) {
    Float value;
    std::memcpy(&value, src, sizeof value);
    const double x = value;
    int16_t sample;
    if (x >= 1.0) {
        sample = 32767;
    } else if (x <= -1.0) {
        sample = -32768;
    } else if (x >= 0.0) {
        sample = static_cast<int16_t>(x * 32767.0);
    } else if (x < 0.0) {
        sample = static_cast<int16_t>(x * 32768.0);
    } else {
        sample = 0;  // NaN
    }
    store_s16le(dst, sample);
}

// Runs Sample over the first channels samples of every frame.
template <uint32_t InBytes, uint32_t OutBytes, void (*Sample)(const uint8_t *, uint8_t *)>
inline void convert_loop(const uint8_t *src, uint32_t frames, uint32_t src_block,
                         uint32_t channels, uint8_t *dst) {
    for (uint32_t f = 0; f < frames; ++f, src += src_block) {
        for (uint32_t c = 0; c < channels; ++c, dst += OutBytes) Sample(src + c * InBytes, dst);
    }
}

// The usual one and two channels get loops of their own, with the count
// known to the compiler.
template <uint32_t InBytes, uint32_t OutBytes, void (*Sample)(const uint8_t *, uint8_t *)>
void convert_frames(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t channels,
                    uint8_t *dst) {
    if (channels == 1) {
        convert_loop<InBytes, OutBytes, Sample>(src, frames, src_block, 1, dst);
    } else if (channels == 2) {
        convert_loop<InBytes, OutBytes, Sample>(src, frames, src_block, 2, dst);
    } else {
        convert_loop<InBytes, OutBytes, Sample>(src, frames, src_block, channels, dst);
    }
}

inline void copy_byte(const uint8_t *src, uint8_t *dst) { *dst = *src; }

}  // namespace

void pcm_to_s16(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t sample_bytes,
                uint32_t channels, uint8_t *dst) {
    switch (sample_bytes) {
    case 1: convert_frames<1, 2, pcm_sample<1>>(src, frames, src_block, channels, dst); break;
    case 2: convert_frames<2, 2, pcm_sample<2>>(src, frames, src_block, channels, dst); break;
    case 3: convert_frames<3, 2, pcm_sample<3>>(src, frames, src_block, channels, dst); break;
    case 4: convert_frames<4, 2, pcm_sample<4>>(src, frames, src_block, channels, dst); break;
    }
}

void pcm8_to_u8(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t channels,
                uint8_t *dst) {
    convert_frames<1, 1, copy_byte>(src, frames, src_block, channels, dst);
}

void float_to_s16(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t sample_bytes,
                  uint32_t channels, uint8_t *dst) {
    if (sample_bytes == 4) {
        convert_frames<4, 2, float_sample<float>>(src, frames, src_block, channels, dst);
    } else if (sample_bytes == 8) {
        convert_frames<8, 2, float_sample<double>>(src, frames, src_block, channels, dst);
    }
}

}  // namespace platform
