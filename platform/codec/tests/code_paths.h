// The code paths a conversion test runs: the plain code always, the vector
// unit's where this processor has it.
#pragma once

#include <vector>

#include "vector_unit.h"

namespace codectest {

inline std::vector<platform::CodePath> paths() {
    if (platform::vector_unit_present()) return {platform::CodePath::plain, platform::CodePath::vector};
    return {platform::CodePath::plain};
}

inline const char *path_name(platform::CodePath path) {
    return path == platform::CodePath::plain ? "plain path" : "vector path";
}

}  // namespace codectest
