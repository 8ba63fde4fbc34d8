#include "vector_unit.h"

namespace platform {

bool vector_unit_present() {
#ifdef VYN_VECTOR_UNIT_CODE
    // The answer never changes: worked out by the first caller, read by the rest.
    static const bool present = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return present;
#else
    return false;
#endif
}

}  // namespace platform
