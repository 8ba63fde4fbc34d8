// The ring of four blocks in the stream's buffer, a stream buffer of the
// sound layer that plays only what was written to it. Each turn the worker
// asks the buffer how much it has still to play, frees the blocks the voice
// has consumed, and refills from the decoder where the ring's data ends
// (ring_policy.h); the decoder writes straight into the buffer, since Lock
// hands out only bytes that the mixer does not read until Unlock publishes
// them. The voice waits where the data ends, so a late worker or a decoder
// with nothing to give costs a gap of silence as long as the wait, and every
// frame is heard once and in order however the threads are scheduled. The
// buffer wakes the worker when its voice reaches the end of a block (which
// frees it), when it drains and when it stops, so that a full ring, or one
// whose decoder has ended, needs no asking in between.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "sound/dsound.h"
#include "stream.h"
#include "system/clock.h"

namespace {

using platform::DS_OK;

uint8_t silence_byte(const vyn_stream *stream) {
    return decoder_info(stream).bytes_per_sample == 1 ? 0x80 : 0;
}

uint32_t buffer_status(vyn_stream *stream) {
    const BufferLock lock(stream);
    uint32_t status = 0;
    return lock.buffer()->GetStatus(&status) == DS_OK ? status : 0;
}

// Frees the blocks the voice has consumed; false when the buffer is lost. A
// freed block needs no silence: the buffer never plays what was not written.
bool free_played_blocks(vyn_stream *stream) {
    const BufferLock lock(stream);
    uint32_t status = 0, play = 0, write = 0;
    if (lock.buffer()->GetStatus(&status) == DS_OK &&
        (status & platform::DSBSTATUS_BUFFERLOST) != 0)
        return false;
    // The bytes still to play run from the play cursor to the write cursor.
    // A cursor that cannot be read frees nothing; the fills still run.
    if (lock.buffer()->GetCurrentPosition(&play, &write) == DS_OK) {
        const uint32_t size = kRingBlocks * stream->block_bytes;
        ring_free_played(*stream, (write + size - play) % size);
    }
    return true;
}

// Decodes into the part of the buffer that the ring writes next, pads a
// short result with silence (which never plays: Unlock is given only the
// decoded bytes) and books the fill. False when this turn fills no more.
bool fill_next(vyn_instance *inst, vyn_stream *stream) {
    RingRegion target{};
    if (!ring_fill_region(*stream, target)) return false;
    uint32_t got = 0, tried_ms = 0;
    {
        const BufferLock lock(stream);
        void *region = nullptr;
        uint32_t bytes = 0;
        // A region the buffer refuses stays free for the next turn.
        if (lock.buffer()->Lock(target.offset, target.bytes, &region, &bytes, nullptr, nullptr,
                                0) != DS_OK)
            return false;
        // A read that gives nothing counts toward the dry end from when it
        // was tried: a worker held up after it does not lengthen an outage.
        tried_ms = platform::tick_count();
        got = std::min(stream->qv_decode(&inst->fileio, stream->decoder, region, bytes), bytes);
        std::memset(static_cast<uint8_t *>(region) + got, silence_byte(stream), bytes - got);
        lock.buffer()->Unlock(region, got, nullptr, 0);
    }
    const bool ended = got == 0 && (stream->qv_isend(&inst->fileio, stream->decoder) & 0xFF) != 0;
    return ring_book_fill(*stream, got, ended, tried_ms);
}

}  // namespace

void fill_block(vyn_instance *inst, vyn_stream *stream) { fill_next(inst, stream); }

void ring_ask_for_wakes(vyn_stream *stream) {
    platform::PositionNotify wakes[kRingBlocks + 2];
    for (uint32_t block = 0; block < kRingBlocks; ++block)
        wakes[block] = {block * stream->block_bytes, stream->wake_signal};
    wakes[kRingBlocks] = {platform::DSBPN_OFFSETDRAINED, stream->wake_signal};
    wakes[kRingBlocks + 1] = {platform::DSBPN_OFFSETSTOP, stream->wake_signal};
    const BufferLock lock(stream);
    stream->notified = lock.buffer() != nullptr &&
                       lock.buffer()->SetNotificationPositions(std::size(wakes), wakes) == DS_OK;
}

bool ring_waits_for_buffer(const vyn_stream *stream) {
    RingRegion region{};
    return stream->notified && (stream->end_reached || !ring_fill_region(*stream, region));
}

uint32_t service_ring(vyn_instance *inst, vyn_stream *stream) {
    if (!inst->dev_open || stream->decoder == nullptr || stream->buffer == nullptr) return 1;
    if (!free_played_blocks(stream)) return 1;
    for (uint32_t fill = 0; fill < kRingBlocks - 1; ++fill)
        if (!fill_next(inst, stream)) break;
    stream->qv_decode(&inst->fileio, stream->decoder, nullptr, 0);
    // Whether the buffer has played everything is asked once the end is noted.
    if (!stream->end_reached) return 0;
    const bool drained = (buffer_status(stream) & platform::DSBSTATUS_DRAINED) != 0;
    return ring_ended(*stream, drained) ? 1 : 0;
}
