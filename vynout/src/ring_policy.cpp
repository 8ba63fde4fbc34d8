#include "ring_policy.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t next_in_ring(uint32_t block, uint32_t step) { return (block + step) % kRingBlocks; }

}  // namespace

void ring_reset(RingBooks &ring) {
    ring.end_reached = 0;
    ring.next_block = 0;
    std::memset(ring.filled, 0, sizeof ring.filled);
    ring.fill_offset = 0;
    ring.dry_ms = 0;
}

uint32_t ring_free_behind(RingBooks &ring, uint32_t cursor) {
    const uint32_t under = cursor / ring.block_bytes % kRingBlocks;
    uint32_t freed = 0;
    for (uint32_t back = kRingBlocks - 1; back >= 1; --back) {
        const uint32_t block = next_in_ring(under, back);
        if (!ring.filled[block]) break;
        ring.filled[block] = 0;
        freed |= 1u << block;
    }
    return freed;
}

bool ring_fill_region(const RingBooks &ring, RingRegion &region) {
    const uint32_t block = ring.next_block;
    const bool continued = ring.fill_offset != 0;
    if (ring.filled[next_in_ring(block, 1)] || (ring.filled[block] && !continued)) return false;
    region.offset = block * ring.block_bytes + ring.fill_offset;
    region.bytes = ring.block_bytes - ring.fill_offset;
    return true;
}

bool ring_book_fill(RingBooks &ring, uint32_t got, bool decoder_ended, uint32_t dry_tick_ms) {
    if (got == 0) {
        ring.end_reached = decoder_ended ? 1 : 0;
        if (!decoder_ended) {
            ring.dry_ms = static_cast<uint32_t>(
                std::min<uint64_t>(uint64_t{ring.dry_ms} + dry_tick_ms, kDryEndMs));
            if (ring.dry_ms == kDryEndMs) ring.end_reached = 1;
        }
        return false;
    }
    ring.end_reached = 0;
    ring.dry_ms = 0;
    ring.filled[ring.next_block] = 1;
    ring.fill_offset += got;
    if (ring.fill_offset >= ring.block_bytes) {
        ring.fill_offset = 0;
        ring.next_block = static_cast<uint8_t>(next_in_ring(ring.next_block, 1));
    }
    return true;
}

bool ring_ended(const RingBooks &ring, bool drained) { return ring.end_reached && drained; }
