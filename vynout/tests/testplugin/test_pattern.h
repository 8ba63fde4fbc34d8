// The sample pattern shared by the test plug-in and the tests: every frame
// and channel has its own value, so lost, doubled or reordered frames show.
#pragma once

#include <cstdint>

inline int32_t test_pattern_sample(uint32_t bytes_per_sample, uint64_t frame, uint32_t channel) {
    const uint64_t step = frame * 3 + channel * 1000 + 1;
    if (bytes_per_sample == 1) return static_cast<int32_t>(step & 0xFF);
    return static_cast<int16_t>(static_cast<uint16_t>(step & 0xFFFF));
}
