// The ring of four blocks in the stream's buffer, a stream buffer of the
// sound layer that plays only what was written to it. Each turn the worker
// frees the blocks the play cursor has left, silencing them, and refills from
// the decoder where the ring's data ends (ring_policy.h); the decoder writes
// straight into the buffer, since Lock hands out only bytes that the mixer
// does not read until Unlock publishes them. The voice waits where the data
// ends, so a late worker or a decoder with nothing to give costs a gap of
// silence as long as the wait, and every frame is heard once and in order
// however the threads are scheduled.
#include <algorithm>
#include <cstring>

#include "sound/dsound.h"
#include "stream.h"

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

// Frees the blocks the cursor has left; false when the buffer is lost.
bool free_played_blocks(vyn_stream *stream) {
    uint32_t freed = 0;
    {
        const BufferLock lock(stream);
        uint32_t status = 0, cursor = 0;
        if (lock.buffer()->GetStatus(&status) == DS_OK &&
            (status & platform::DSBSTATUS_BUFFERLOST) != 0)
            return false;
        // A cursor that cannot be read frees nothing; the fills still run.
        if (lock.buffer()->GetCurrentPosition(&cursor, nullptr) == DS_OK)
            freed = ring_free_behind(*stream, cursor);
    }
    for (uint32_t block = 0; block < kRingBlocks; ++block) {
        if ((freed & (1u << block)) == 0) continue;
        const BufferLock lock(stream);
        void *region = nullptr;
        uint32_t bytes = 0;
        if (lock.buffer()->Lock(block * stream->block_bytes, stream->block_bytes, &region, &bytes,
                                nullptr, nullptr, 0) != DS_OK)
            continue;
        std::memset(region, silence_byte(stream), bytes);
        lock.buffer()->Unlock(region, bytes, nullptr, 0);
    }
    return true;
}

// Decodes into the part of the buffer that the ring writes next, pads a
// short result with silence (which never plays: Unlock is given only the
// decoded bytes) and books the fill. False when this turn fills no more.
bool fill_next(vyn_instance *inst, vyn_stream *stream, uint32_t dry_tick_ms) {
    RingRegion target{};
    if (!ring_fill_region(*stream, target)) return false;
    uint32_t got = 0;
    {
        const BufferLock lock(stream);
        void *region = nullptr;
        uint32_t bytes = 0;
        // A region the buffer refuses stays free for the next turn.
        if (lock.buffer()->Lock(target.offset, target.bytes, &region, &bytes, nullptr, nullptr,
                                0) != DS_OK)
            return false;
        got = std::min(stream->qv_decode(&inst->fileio, stream->decoder, region, bytes), bytes);
        std::memset(static_cast<uint8_t *>(region) + got, silence_byte(stream), bytes - got);
        lock.buffer()->Unlock(region, got, nullptr, 0);
    }
    const bool ended = got == 0 && (stream->qv_isend(&inst->fileio, stream->decoder) & 0xFF) != 0;
    return ring_book_fill(*stream, got, ended, dry_tick_ms);
}

}  // namespace

void fill_block(vyn_instance *inst, vyn_stream *stream) { fill_next(inst, stream, 0); }

uint32_t service_ring(vyn_instance *inst, vyn_stream *stream) {
    if (!inst->dev_open || stream->decoder == nullptr || stream->buffer == nullptr) return 1;
    if (!free_played_blocks(stream)) return 1;
    // A tick of 0 still counts toward the dry end, a millisecond a turn.
    const uint32_t dry_tick_ms = std::max<uint32_t>(stream->tick, 1);
    for (uint32_t fill = 0; fill < kRingBlocks - 1; ++fill)
        if (!fill_next(inst, stream, dry_tick_ms)) break;
    stream->qv_decode(&inst->fileio, stream->decoder, nullptr, 0);
    const bool drained = (buffer_status(stream) & platform::DSBSTATUS_DRAINED) != 0;
    return ring_ended(*stream, drained) ? 1 : 0;
}
