#include "pcm_convert.h"

#include <cstring>

#include "byte_order.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {
namespace {

// Each conversion gives one sample from its source bytes (`one`); some also
// give eight samples of a flat run at once with the vector unit (`eight`),
// with exactly the results of `one`.

// The 16 most significant bits of a sample of SampleBytes bytes.
template <uint32_t SampleBytes>
struct PcmSample {
    static int16_t one(const uint8_t *src) {
        if constexpr (SampleBytes == 1) {
            return static_cast<int16_t>((src[0] ^ 0x80) << 8);
        } else {
            return load_s16le(src + SampleBytes - 2);
        }
    }
};

template <>
struct PcmSample<4> {
    static int16_t one(const uint8_t *src) {
        uint32_t value;
        std::memcpy(&value, src, sizeof value);
        return static_cast<int16_t>(value >> 16);
    }
#ifdef __SSE2__
    static __m128i eight(const uint8_t *src) {
        const auto *in = reinterpret_cast<const __m128i *>(src);
        const __m128i low = _mm_srai_epi32(_mm_loadu_si128(in), 16);
        const __m128i high = _mm_srai_epi32(_mm_loadu_si128(in + 1), 16);
        return _mm_packs_epi32(low, high);  // every value fits: nothing saturates
    }
#endif
};

#ifdef __SSE2__
// Eight 32-bit results of the float conversions, two vectors of four, to their
// low 16 bits, packed. The results lie within -32768..32767, but for NaN,
// whose conversion gave 0x80000000: its low 16 bits are the 0 that NaN
// decodes to.
inline __m128i low_halves(__m128i low, __m128i high) {
    low = _mm_srai_epi32(_mm_slli_epi32(low, 16), 16);
    high = _mm_srai_epi32(_mm_slli_epi32(high, 16), 16);
    return _mm_packs_epi32(low, high);
}
#endif

// x times 32767 (x of 0 or more) or 32768 (below 0) in double precision,
// truncated toward zero; beyond -1.0 and +1.0 saturated, NaN 0.
struct DoubleSample {
    static int16_t one(const uint8_t *src) {
        double x;
        std::memcpy(&x, src, sizeof x);
        double scaled = x * (x >= 0.0 ? 32767.0 : 32768.0);
        scaled = scaled > 32767.0 ? 32767.0 : scaled;
        scaled = scaled < -32768.0 ? -32768.0 : scaled;
        scaled = x == x ? scaled : 0.0;  // NaN
        return static_cast<int16_t>(static_cast<int32_t>(scaled));
    }
#ifdef __SSE2__
    // The same without a select on the sign: x clamped to -1..1 first, so
    // that x * 32768 is exact and x * 32767 is its difference to x, rounded
    // once as the product is. min and max return their second operand when
    // one is NaN, which keeps a NaN x to the conversion.
    static __m128i two(const uint8_t *src) {
        const __m128d in = _mm_loadu_pd(reinterpret_cast<const double *>(src));
        const __m128d x = _mm_min_pd(_mm_set1_pd(1.0), _mm_max_pd(_mm_set1_pd(-1.0), in));
        const __m128d scaled =
            _mm_sub_pd(_mm_mul_pd(x, _mm_set1_pd(32768.0)), _mm_max_pd(_mm_setzero_pd(), x));
        return _mm_cvttpd_epi32(scaled);
    }
    static __m128i four(const uint8_t *src) { return _mm_unpacklo_epi64(two(src), two(src + 16)); }
    static __m128i eight(const uint8_t *src) { return low_halves(four(src), four(src + 32)); }
#endif
};

// The same for a float, whose product is exact in double precision; worked
// out in single precision, twice as many samples to a vector: y = x * 32768
// is exact, and for x above 0 the product x * 32767 = y - x truncates to y's
// whole part, less one when y's fraction lies below x.
struct SingleSample {
    static int16_t one(const uint8_t *src) {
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
#ifdef __SSE2__
    // NaN stays NaN through the clamps (see DoubleSample) and fails both
    // comparisons.
    static __m128i four(const uint8_t *src) {
        const __m128 x = _mm_loadu_ps(reinterpret_cast<const float *>(src));
        const __m128 limit = _mm_set1_ps(32768.0f);
        const __m128 y =
            _mm_min_ps(limit, _mm_max_ps(_mm_set1_ps(-32768.0f), _mm_mul_ps(x, limit)));
        const __m128i whole = _mm_cvttps_epi32(y);
        const __m128 fraction = _mm_sub_ps(y, _mm_cvtepi32_ps(whole));
        const __m128 less_one =
            _mm_and_ps(_mm_cmpgt_ps(x, _mm_setzero_ps()), _mm_cmplt_ps(fraction, x));
        return _mm_add_epi32(whole, _mm_castps_si128(less_one));  // all ones: -1
    }
    static __m128i eight(const uint8_t *src) { return low_halves(four(src), four(src + 16)); }
#endif
};

struct ByteSample {
    static uint8_t one(const uint8_t *src) { return *src; }
};

#ifdef __SSE2__
template <typename Conversion>
concept HasEight = requires(const uint8_t *src) { Conversion::eight(src); };
#endif

// Converts the first channels samples of every frame. Frames without padding
// or further channels make one flat run of samples, converted eight at a time
// where the conversion can; source and output never overlap.
template <uint32_t InBytes, typename Out, typename Conversion>
void convert_frames(const uint8_t *__restrict src, uint32_t frames, uint32_t src_block,
                    uint32_t channels, uint8_t *__restrict dst) {
    if (src_block == channels * InBytes) {
        const size_t count = static_cast<size_t>(frames) * channels;
        size_t i = 0;
#ifdef __SSE2__
        if constexpr (HasEight<Conversion>) {
            for (; i + 8 <= count; i += 8) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i * sizeof(Out)),
                                 Conversion::eight(src + i * InBytes));
            }
        }
#endif
        for (; i < count; ++i) {
            const Out sample = Conversion::one(src + i * InBytes);
            std::memcpy(dst + i * sizeof(Out), &sample, sizeof sample);
        }
        return;
    }
    for (uint32_t f = 0; f < frames; ++f, src += src_block) {
        for (uint32_t c = 0; c < channels; ++c, dst += sizeof(Out)) {
            const Out sample = Conversion::one(src + c * InBytes);
            std::memcpy(dst, &sample, sizeof sample);
        }
    }
}

}  // namespace

void pcm_to_s16(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t sample_bytes,
                uint32_t channels, uint8_t *dst) {
    switch (sample_bytes) {
    case 1: convert_frames<1, int16_t, PcmSample<1>>(src, frames, src_block, channels, dst); break;
    case 2: convert_frames<2, int16_t, PcmSample<2>>(src, frames, src_block, channels, dst); break;
    case 3: convert_frames<3, int16_t, PcmSample<3>>(src, frames, src_block, channels, dst); break;
    case 4: convert_frames<4, int16_t, PcmSample<4>>(src, frames, src_block, channels, dst); break;
    }
}

void pcm8_to_u8(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t channels,
                uint8_t *dst) {
    convert_frames<1, uint8_t, ByteSample>(src, frames, src_block, channels, dst);
}

void float_to_s16(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t sample_bytes,
                  uint32_t channels, uint8_t *dst) {
    if (sample_bytes == 4) {
        convert_frames<4, int16_t, SingleSample>(src, frames, src_block, channels, dst);
    } else if (sample_bytes == 8) {
        convert_frames<8, int16_t, DoubleSample>(src, frames, src_block, channels, dst);
    }
}

}  // namespace platform
