// The books of a stream's ring of four blocks and the decisions of a service
// turn, as plain functions of what the buffer has still to play, the blocks,
// what the decoder gave and the clock.
//
// The buffer plays only what was written to it (a stream buffer of the sound
// layer): its voice waits where the written bytes end. The ring therefore
// writes the decoder's bytes one after another from that place, never
// leaving a gap: a fill continues a block that came short, and a fill that
// got nothing leaves the write position where it is. A block is written only
// when the block after it is free, so at most three blocks hold data and the
// block after the write position is always free. Blocks are freed by what the
// voice has consumed: the bytes written less those still to play, so that a
// voice whose resampling step carries it past whole blocks frees all it
// passed.
#pragma once

#include <cstdint>

constexpr uint32_t kRingBlocks = 4;
// Fills that get nothing for this long (milliseconds of the monotonic clock),
// while the decoder never says it has ended, end the item.
constexpr uint32_t kDryEndMs = 2000;

struct RingBooks {
    uint32_t block_bytes;
    uint8_t end_reached;  // the decoder said it ended at a fill without data
    uint8_t next_block;   // the block the next fill writes
    uint8_t filled[kRingBlocks];  // per block: holds decoded data not yet played
    uint32_t fill_offset;  // bytes of data already in `next_block`
    uint8_t dry;           // fills have got nothing since `dry_since_ms`
    uint32_t dry_since_ms;
    uint32_t dry_last_ms;  // when the last of them was tried
};

// The part of the buffer that the next fill writes.
struct RingRegion {
    uint32_t offset;
    uint32_t bytes;
};

// Empty, the next fill at the buffer's start.
void ring_reset(RingBooks &ring);

// Frees every block none of whose data is among the `unplayed` bytes that
// the buffer has still to play, which are the last ones written.
void ring_free_played(RingBooks &ring, uint32_t unplayed);

// Where the next fill writes, or false when the ring is full: the rest of
// `next_block`, when the block after it is free and it holds no data from an
// earlier round.
bool ring_fill_region(const RingBooks &ring, RingRegion &region);

// Books a fill of the region that got `got` bytes from a read tried at
// `now_ms`. A fill with data clears the end and the dry spell; one without
// notes the decoder's answer (`decoder_ended`) and says (false) that this turn
// fills no more. Fills without data while the decoder goes on end the item
// once they have lasted kDryEndMs, however often they came.
bool ring_book_fill(RingBooks &ring, uint32_t got, bool decoder_ended, uint32_t now_ms);

// Fills without data count toward the dry end only while they come at the
// worker's pace: when the last came more than `pause_ms` before `now_ms` (the
// process was stopped, say), the next one starts the dry spell afresh. An
// end already noted stands: the worker then waits for the rest to play.
void ring_restart_late_dry_spell(RingBooks &ring, uint32_t now_ms, uint32_t pause_ms);

// Whether play has ended: the decoder's end is noted and the buffer has
// played everything written to it.
bool ring_ended(const RingBooks &ring, bool drained);
