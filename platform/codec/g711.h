// ITU G.711 A-law and mu-law expansion to 16-bit linear samples.
#pragma once

#include <cstdint>

#include "vector_unit.h"

namespace platform {

// Expand count codes into count 16-bit little-endian samples.
void alaw_to_s16(const uint8_t *codes, uint32_t count, uint8_t *samples,
                 CodePath path = fastest_path());
void mulaw_to_s16(const uint8_t *codes, uint32_t count, uint8_t *samples,
                  CodePath path = fastest_path());

}  // namespace platform
