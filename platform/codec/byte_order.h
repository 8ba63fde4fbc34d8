// Little-endian loads and stores on byte buffers, for file records and sample
// data that need not be aligned.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace platform {

static_assert(std::endian::native == std::endian::little,
              "sample data is handed on in host order, which must be little-endian");

inline uint16_t load_u16le(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline int16_t load_s16le(const uint8_t *p) { return static_cast<int16_t>(load_u16le(p)); }
inline uint32_t load_u32le(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void store_s16le(uint8_t *p, int16_t value) { std::memcpy(p, &value, sizeof value); }

}  // namespace platform
