/*
 * Keeps the books of a stream's four-block ring as plain state changes, without touching any
 * buffer. ring_fill_region gives where the next write goes (block next_block at fill_offset),
 * ring_book_fill records how much the decoder gave and moves to the next block once one is full,
 * and ring_free_played clears blocks the voice has passed. The dry fields turn a run of empty
 * reads into an end once kDryEndMs has passed.
 */
#include "ring_policy.h"

#include <cstring>

namespace {

// Adding kRingBlocks - back moves back by back blocks without unsigned underflow.
uint32_t next_in_ring(uint32_t block, uint32_t step) { return (block + step) % kRingBlocks; }

}  // namespace

void ring_reset(RingBooks &ring) {
    ring.end_reached = 0;
    ring.next_block = 0;
    std::memset(ring.filled, 0, sizeof ring.filled);
    ring.fill_offset = 0;
    ring.dry = 0;
    ring.dry_since_ms = 0;
    ring.dry_last_ms = 0;
}

void ring_free_played(RingBooks &ring, uint32_t unplayed) {
    // The data ends `fill_offset` bytes into `next_block`; the block `back`
    // blocks before it ends that far plus (back - 1) whole blocks before the
    // end, and holds unplayed bytes only when `unplayed` reaches past that.
    for (uint32_t back = 1; back < kRingBlocks; ++back) {
        // Example: block_bytes 1000, fill_offset 300, next_block 2. Block 1 is freed when unplayed
        // is at most 300, block 0 at most 1300, and block 3 at most 2300. next_block itself is
        // never freed here, and the 64-bit sum cannot overflow.
        const uint64_t newer = ring.fill_offset + uint64_t{back - 1} * ring.block_bytes;
        if (unplayed <= newer) ring.filled[next_in_ring(ring.next_block, kRingBlocks - back)] = 0;
    }
}

bool ring_fill_region(const RingBooks &ring, RingRegion &region) {
    const uint32_t block = ring.next_block;
    const bool continued = ring.fill_offset != 0;
    // The ring is full when the following block holds data, which keeps a free block after the
    // write position. It is also full when the current block holds data from an earlier round and
    // no partial fill is under way.
    if (ring.filled[next_in_ring(block, 1)] || (ring.filled[block] && !continued)) return false;
    // Example: block 2, fill_offset 300, block_bytes 1000 gives offset 2300 and 700 bytes.
    region.offset = block * ring.block_bytes + ring.fill_offset;
    region.bytes = ring.block_bytes - ring.fill_offset;
    return true;
}

bool ring_book_fill(RingBooks &ring, uint32_t got, bool decoder_ended, uint32_t now_ms) {
    if (got == 0) {
        if (!ring.dry) {
            ring.dry = 1;
            ring.dry_since_ms = now_ms;
        }
        ring.dry_last_ms = now_ms;
        // The tick wraps; the difference does not.
        ring.end_reached = decoder_ended || now_ms - ring.dry_since_ms >= kDryEndMs ? 1 : 0;
        return false;
    }
    ring.end_reached = 0;
    ring.dry = 0;
    // A short fill already marks the block filled, but the write position moves to the next block
    // only once the block is full.
    ring.filled[ring.next_block] = 1;
    ring.fill_offset += got;
    if (ring.fill_offset >= ring.block_bytes) {
        ring.fill_offset = 0;
        ring.next_block = static_cast<uint8_t>(next_in_ring(ring.next_block, 1));
    }
    return true;
}

void ring_restart_late_dry_spell(RingBooks &ring, uint32_t now_ms, uint32_t pause_ms) {
    // A dry spell whose last empty read came too long ago is restarted, but only while no end has
    // been noted.
    if (ring.dry && !ring.end_reached && now_ms - ring.dry_last_ms > pause_ms) ring.dry = 0;
}

// The end also needs the buffer drained, so the last written bytes still play out.
bool ring_ended(const RingBooks &ring, bool drained) { return ring.end_reached && drained; }
