// The books of a stream's ring of four blocks and the decisions of a service
// turn, as plain functions of the play cursor, the blocks and what the
// decoder gave, so that every order of mixing and turns can be walked through
// without a device.
//
// The buffer plays only what was written to it (a stream buffer of the sound
// layer): its voice waits where the written bytes end. The ring therefore
// writes the decoder's bytes one after another from that place, never
// leaving a gap: a fill continues a block that came short, and a fill that
// got nothing leaves the write position where it is. A block is written only
// when the block after it is free, so at most three blocks hold data and the
// block after the write position is always free; the blocks the cursor has
// left are freed each turn.
#pragma once

#include <cstdint>

constexpr uint32_t kRingBlocks = 4;
// Fills without data for this long (in ticks), while the decoder never says
// it has ended, end the item.
constexpr uint32_t kDryEndMs = 2000;

struct RingBooks {
    uint32_t block_bytes;
    uint8_t end_reached;  // the decoder said it ended at a fill without data
    uint8_t next_block;   // the block the next fill writes
    uint8_t filled[kRingBlocks];  // per block: holds decoded data not yet played
    uint32_t fill_offset;  // bytes of data already in `next_block`
    uint32_t dry_ms;       // ticks of turns whose fills got nothing
};

// The part of the buffer that the next fill writes.
struct RingRegion {
    uint32_t offset;
    uint32_t bytes;
};

// Empty, the next fill at the buffer's start.
void ring_reset(RingBooks &ring);

// Frees the blocks behind the block under the cursor (a byte offset), the
// nearest first, up to the first that holds nothing; never the cursor's own.
// Returns the freed blocks as bits (bit i = block i).
uint32_t ring_free_behind(RingBooks &ring, uint32_t cursor);

// Where the next fill writes, or false when the ring is full: the rest of
// `next_block`, when the block after it is free and it holds no data from an
// earlier round.
bool ring_fill_region(const RingBooks &ring, RingRegion &region);

// Books a fill of the region that got `got` bytes. A fill with data clears
// the end; one without notes the decoder's answer (`decoder_ended`) and says
// (false) that this turn fills no more. After a fill without data that left
// the decoder going, `dry_tick_ms` counts toward the dry end.
bool ring_book_fill(RingBooks &ring, uint32_t got, bool decoder_ended, uint32_t dry_tick_ms);

// Whether play has ended: the decoder's end is noted and the buffer has
// played everything written to it.
bool ring_ended(const RingBooks &ring, bool drained);
