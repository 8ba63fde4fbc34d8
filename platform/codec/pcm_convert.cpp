#include "pcm_convert.h"

#include <cstring>

#include "byte_order.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef VYN_VECTOR_UNIT_CODE
#include <immintrin.h>
#endif

namespace platform {
namespace {

// Each conversion gives one sample from its source bytes (`one`); some also
// give eight samples of a flat run at once with SSE2 (`eight`), and some
// convert the leading samples of a flat run on the vector unit (`vector_run`,
// which returns how many it converted), all with exactly the results of `one`.

#ifdef VYN_VECTOR_UNIT_CODE
// Two 16-byte loads as the low and high half of one vector.
VYN_VECTOR_UNIT inline __m256i load_halves(const uint8_t *low, const uint8_t *high) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(low));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(high));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
}

// Where the bytes of eight 16-bit results come from in 24 bytes of 3-byte
// samples: the first four samples from the first 16 bytes (front), the last
// four from the last 16 (back), so that no load reaches beyond the samples;
// -1 gives a zero byte.
struct Unpack24Pattern {
    int8_t front[16];
    int8_t back[16];
};

// Each result is byte `low` then byte `high` of its sample.
constexpr Unpack24Pattern unpack24_pattern(int8_t low, int8_t high) {
    Unpack24Pattern pattern{};
    for (int8_t k = 0; k < 4; ++k) {
        pattern.front[2 * k] = static_cast<int8_t>(3 * k + low);
        pattern.front[2 * k + 1] = static_cast<int8_t>(3 * k + high);
        pattern.front[8 + 2 * k] = pattern.front[9 + 2 * k] = -1;
        pattern.back[2 * k] = pattern.back[2 * k + 1] = -1;
        pattern.back[8 + 2 * k] = static_cast<int8_t>(4 + 3 * k + low);  // sample 4 + k
        pattern.back[9 + 2 * k] = static_cast<int8_t>(4 + 3 * k + high);
    }
    return pattern;
}

// 3-byte samples, sixteen at a time (each half of the vector takes eight).
// Returns the samples converted.
VYN_VECTOR_UNIT inline size_t unpack24_run(const uint8_t *src, size_t count, uint8_t *dst,
                                           const Unpack24Pattern &pattern) {
    const __m256i front = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(pattern.front)));
    const __m256i back = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(pattern.back)));
    size_t i = 0;
    for (; i + 16 <= count; i += 16, src += 48, dst += 32) {
        const __m256i first = _mm256_shuffle_epi8(load_halves(src, src + 24), front);
        const __m256i second = _mm256_shuffle_epi8(load_halves(src + 8, src + 32), back);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), _mm256_or_si256(first, second));
    }
    return i;
}

// The low 16 bits of each 32-bit value, sign-extended.
VYN_VECTOR_UNIT inline __m256i low_halves_wide(__m256i v) {
    return _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
}

// Sixteen samples at a time of a conversion whose eight_wide() gives eight
// 32-bit results to a vector, each with its 16-bit result in its low half
// (see low_halves()), packed in order. Returns the samples converted.
template <uint32_t InBytes, typename Conversion>
VYN_VECTOR_UNIT inline size_t packed_run(const uint8_t *src, size_t count, uint8_t *dst) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        // Packing works within each half: samples 0-3, 8-11 | 4-7, 12-15.
        const __m256i packed =
            _mm256_packs_epi32(low_halves_wide(Conversion::eight_wide(src + InBytes * i)),
                               low_halves_wide(Conversion::eight_wide(src + InBytes * (i + 8))));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + 2 * i),
                            _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return i;
}
#endif

// The 16 most significant bits of a sample of SampleBytes bytes.
template <uint32_t SampleBytes>
struct PcmTop {
    static int16_t one(const uint8_t *src) {
        if constexpr (SampleBytes == 1) {
            return static_cast<int16_t>((src[0] ^ 0x80) << 8);
        } else {
            return load_s16le(src + SampleBytes - 2);
        }
    }
};

template <uint32_t SampleBytes>
struct PcmSample : PcmTop<SampleBytes> {};

template <>
struct PcmSample<3> : PcmTop<3> {
#ifdef VYN_VECTOR_UNIT_CODE
    VYN_VECTOR_UNIT static size_t vector_run(const uint8_t *src, size_t count, uint8_t *dst) {
        static constexpr Unpack24Pattern top_two = unpack24_pattern(1, 2);
        return unpack24_run(src, count, dst, top_two);
    }
#endif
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

// The 16 most significant bits of a big-endian sample: its first two bytes,
// swapped.
struct BigEndianTop {
    static int16_t one(const uint8_t *src) { return static_cast<int16_t>(src[0] << 8 | src[1]); }
};

template <uint32_t SampleBytes>
struct BigEndianSample : BigEndianTop {};

template <>
struct BigEndianSample<2> : BigEndianTop {
#ifdef __SSE2__
    static __m128i eight(const uint8_t *src) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        return _mm_or_si128(_mm_slli_epi16(in, 8), _mm_srli_epi16(in, 8));
    }
#endif
#ifdef VYN_VECTOR_UNIT_CODE
    VYN_VECTOR_UNIT static size_t vector_run(const uint8_t *src, size_t count, uint8_t *dst) {
        const __m256i swap = _mm256_broadcastsi128_si256(
            _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
        size_t i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + 2 * i));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + 2 * i),
                                _mm256_shuffle_epi8(in, swap));
        }
        return i;
    }
#endif
};

template <>
struct BigEndianSample<4> : BigEndianTop {
#ifdef VYN_VECTOR_UNIT_CODE
    // Sixteen samples at a time: each half of a vector gathers its four
    // samples' first two bytes, swapped, into eight bytes.
    VYN_VECTOR_UNIT static size_t vector_run(const uint8_t *src, size_t count, uint8_t *dst) {
        const __m256i low = _mm256_broadcastsi128_si256(
            _mm_setr_epi8(1, 0, 5, 4, 9, 8, 13, 12, -1, -1, -1, -1, -1, -1, -1, -1));
        const __m256i high = _mm256_broadcastsi128_si256(
            _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 1, 0, 5, 4, 9, 8, 13, 12));
        size_t i = 0;
        for (; i + 16 <= count; i += 16) {
            const auto *in = reinterpret_cast<const __m256i *>(src + 4 * i);
            const __m256i first = _mm256_shuffle_epi8(_mm256_loadu_si256(in), low);
            const __m256i second = _mm256_shuffle_epi8(_mm256_loadu_si256(in + 1), high);
            const __m256i both = _mm256_or_si256(first, second);  // 0-3, 8-11 | 4-7, 12-15
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + 2 * i),
                                _mm256_permute4x64_epi64(both, 0xD8));
        }
        return i;
    }
#endif
};

template <>
struct BigEndianSample<3> : BigEndianTop {
#ifdef VYN_VECTOR_UNIT_CODE
    VYN_VECTOR_UNIT static size_t vector_run(const uint8_t *src, size_t count, uint8_t *dst) {
        static constexpr Unpack24Pattern first_two_swapped = unpack24_pattern(1, 0);
        return unpack24_run(src, count, dst, first_two_swapped);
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
#ifdef VYN_VECTOR_UNIT_CODE
    // The same as two(), four samples to an instruction.
    VYN_VECTOR_UNIT static __m128i four_wide(const uint8_t *src) {
        const __m256d in = _mm256_loadu_pd(reinterpret_cast<const double *>(src));
        const __m256d x =
            _mm256_min_pd(_mm256_set1_pd(1.0), _mm256_max_pd(_mm256_set1_pd(-1.0), in));
        const __m256d scaled = _mm256_sub_pd(_mm256_mul_pd(x, _mm256_set1_pd(32768.0)),
                                             _mm256_max_pd(_mm256_setzero_pd(), x));
        return _mm256_cvttpd_epi32(scaled);
    }
    VYN_VECTOR_UNIT static __m256i eight_wide(const uint8_t *src) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(four_wide(src)), four_wide(src + 32),
                                       1);
    }
    VYN_VECTOR_UNIT static size_t vector_run(const uint8_t *src, size_t count, uint8_t *dst) {
        return packed_run<8, DoubleSample>(src, count, dst);
    }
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
#ifdef VYN_VECTOR_UNIT_CODE
    // The same as four(), eight samples to an instruction.
    VYN_VECTOR_UNIT static __m256i eight_wide(const uint8_t *src) {
        const __m256 x = _mm256_loadu_ps(reinterpret_cast<const float *>(src));
        const __m256 limit = _mm256_set1_ps(32768.0f);
        const __m256 y = _mm256_min_ps(
            limit, _mm256_max_ps(_mm256_set1_ps(-32768.0f), _mm256_mul_ps(x, limit)));
        const __m256i whole = _mm256_cvttps_epi32(y);
        const __m256 fraction = _mm256_sub_ps(y, _mm256_cvtepi32_ps(whole));
        const __m256 less_one = _mm256_and_ps(_mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GT_OQ),
                                              _mm256_cmp_ps(fraction, x, _CMP_LT_OQ));
        return _mm256_add_epi32(whole, _mm256_castps_si256(less_one));  // all ones: -1
    }
    VYN_VECTOR_UNIT static size_t vector_run(const uint8_t *src, size_t count, uint8_t *dst) {
        return packed_run<4, SingleSample>(src, count, dst);
    }
#endif
};

struct ByteSample {
    static uint8_t one(const uint8_t *src) { return *src; }
};

#ifdef __SSE2__
template <typename Conversion>
concept HasEight = requires(const uint8_t *src) { Conversion::eight(src); };
#endif
template <typename Conversion>
concept HasVectorRun = requires(const uint8_t *src, uint8_t *dst) {
    Conversion::vector_run(src, size_t{0}, dst);
};

// Converts count samples of a flat run: the vector unit's leading part where
// asked for, then eight at a time where the conversion can, then one by one.
// Source and output never overlap.
template <uint32_t InBytes, typename Out, typename Conversion>
void convert_run(const uint8_t *__restrict src, size_t count, uint8_t *__restrict dst,
                 [[maybe_unused]] CodePath path) {
    size_t i = 0;
#ifdef VYN_VECTOR_UNIT_CODE
    if constexpr (HasVectorRun<Conversion>) {
        if (path == CodePath::vector) i = Conversion::vector_run(src, count, dst);
    }
#endif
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
}

// Converts the first channels samples of every frame. Frames without padding
// or further channels make one flat run of samples.
template <uint32_t InBytes, typename Out, typename Conversion>
void convert_frames(const uint8_t *__restrict src, uint32_t frames, uint32_t src_block,
                    uint32_t channels, uint8_t *__restrict dst, CodePath path) {
    if (src_block == channels * InBytes) {
        convert_run<InBytes, Out, Conversion>(src, static_cast<size_t>(frames) * channels, dst,
                                              path);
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
                uint32_t channels, uint8_t *dst, CodePath path) {
    switch (sample_bytes) {
    case 1: convert_frames<1, int16_t, PcmSample<1>>(src, frames, src_block, channels, dst, path); break;
    case 2: convert_frames<2, int16_t, PcmSample<2>>(src, frames, src_block, channels, dst, path); break;
    case 3: convert_frames<3, int16_t, PcmSample<3>>(src, frames, src_block, channels, dst, path); break;
    case 4: convert_frames<4, int16_t, PcmSample<4>>(src, frames, src_block, channels, dst, path); break;
    }
}

void pcm8_to_u8(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t channels,
                uint8_t *dst) {
    convert_frames<1, uint8_t, ByteSample>(src, frames, src_block, channels, dst, CodePath::plain);
}

void pcm_be_to_s16(const uint8_t *src, uint32_t samples, uint32_t sample_bytes, uint8_t *dst,
                   CodePath path) {
    switch (sample_bytes) {
    case 2: convert_run<2, int16_t, BigEndianSample<2>>(src, samples, dst, path); break;
    case 3: convert_run<3, int16_t, BigEndianSample<3>>(src, samples, dst, path); break;
    case 4: convert_run<4, int16_t, BigEndianSample<4>>(src, samples, dst, path); break;
    }
}

void float_to_s16(const uint8_t *src, uint32_t frames, uint32_t src_block, uint32_t sample_bytes,
                  uint32_t channels, uint8_t *dst, CodePath path) {
    if (sample_bytes == 4) {
        convert_frames<4, int16_t, SingleSample>(src, frames, src_block, channels, dst, path);
    } else if (sample_bytes == 8) {
        convert_frames<8, int16_t, DoubleSample>(src, frames, src_block, channels, dst, path);
    }
}

}  // namespace platform
