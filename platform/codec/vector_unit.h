// The vector unit that the fast conversion paths use: AVX2, on x86-64
// processors that have it (checked once, at run time, so that the build runs
// everywhere). Every conversion with a vector path also has plain code, which
// serves every other processor; it may use SSE2, which every x86-64 has.
#pragma once

#if defined(__x86_64__)
// The code of the vector paths is compiled in, for these functions only.
#define VYN_VECTOR_UNIT_CODE 1
#define VYN_VECTOR_UNIT __attribute__((target("avx2")))
#endif

namespace platform {

enum class CodePath { plain, vector };

// True when this processor has the vector unit.
bool vector_unit_present();

// The vector path where the processor has the unit, else the plain one.
inline CodePath fastest_path() {
    return vector_unit_present() ? CodePath::vector : CodePath::plain;
}

}  // namespace platform
