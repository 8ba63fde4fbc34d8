// The ring of four blocks: the worker frees the blocks the play cursor has
// left and refills free ones from the decoder. At most three blocks hold
// data, so the block after the write position is always free.
//
// Each item frame is heard at most once and in order, however late the
// worker is. The buffer plays once to its end rather than looping: the
// decoded data never runs past the end, because when it reaches the end with
// the cursor in the second half, the worker copies it to the start and moves
// the cursor with it. A worker that stays away for longer than the data
// lasts therefore leaves the cursor in silence or stopped at the end, never
// back in audio already heard; a freed block is silenced at once. When the
// cursor has gone past the data (an underrun), the buffer is stopped and
// play starts again at the first frame not yet heard. The decoder writes into
// a scratch block, and a block goes into the buffer only where the mixer
// cannot be reading it: ahead of its next two periods, or while the buffer
// is stopped.
#include <algorithm>
#include <cstring>

#include "sound/dsound.h"
#include "stream.h"

namespace {

using platform::DS_OK;
using platform::DSBSTATUS_BUFFERLOST;
using platform::DSBSTATUS_PLAYING;

uint32_t next_in_ring(uint32_t block, uint32_t step) { return (block + step) % kRingBlocks; }

uint32_t ring_bytes(const vyn_stream *stream) { return kRingBlocks * stream->block_bytes; }

uint8_t silence_byte(const vyn_stream *stream) {
    return stream->decoder != nullptr && decoder_info(stream).bytes_per_sample == 1 ? 0x80 : 0;
}

// The buffer as the worker sees it at one moment.
struct BufferLook {
    bool ok = false;
    uint32_t status = 0;
    uint32_t play = 0;   // the play cursor
    uint32_t write = 0;  // the end of what the mixer may read next
};

BufferLook look_at_buffer(vyn_stream *stream) {
    BufferLook look;
    const BufferLock lock(stream);
    platform::SoundBuffer *buffer = lock.buffer();
    if (buffer == nullptr) return look;
    look.ok = buffer->GetStatus(&look.status) == DS_OK &&
              buffer->GetCurrentPosition(&look.play, &look.write) == DS_OK;
    return look;
}

bool running(const BufferLook &look) { return (look.status & DSBSTATUS_PLAYING) != 0; }

// Blocks with data from the cursor's own on, and the bytes of them ahead of
// the cursor.
uint32_t queued_blocks(const vyn_stream *stream) {
    const uint32_t first = stream->ring_cursor / stream->block_bytes;
    uint32_t blocks = 0;
    while (blocks < kRingBlocks && stream->filled[next_in_ring(first, blocks)]) ++blocks;
    return blocks;
}

uint32_t queued_bytes(const vyn_stream *stream) {
    const uint32_t blocks = queued_blocks(stream);
    if (blocks == 0) return 0;
    const uint32_t first = stream->ring_cursor / stream->block_bytes;
    return (first + blocks) * stream->block_bytes - stream->ring_cursor;
}

// Plays the buffer once to its end, from where its cursor is.
void play_once(vyn_stream *stream) {
    const BufferLock lock(stream);
    if (lock.buffer() != nullptr) lock.buffer()->Play(0, 0, 0);
}

// Writes one block of the buffer from `source`, or silence when it is null;
// false when the block could not be written.
bool write_block(vyn_stream *stream, uint32_t block, const uint8_t *source) {
    const BufferLock lock(stream);
    platform::SoundBuffer *buffer = lock.buffer();
    if (buffer == nullptr) return false;
    void *region = nullptr;
    uint32_t region_bytes = 0;
    if (buffer->Lock(block * stream->block_bytes, stream->block_bytes, &region, &region_bytes,
                     nullptr, nullptr, 0) != DS_OK)
        return false;
    const bool written = region != nullptr && region_bytes != 0;
    if (written && source != nullptr)
        std::memcpy(region, source, region_bytes);
    else if (written)
        std::memset(region, silence_byte(stream), region_bytes);
    buffer->Unlock(region, region_bytes, nullptr, 0);
    return written;
}

void silence_block(vyn_stream *stream, uint32_t block) { write_block(stream, block, nullptr); }

void free_block(vyn_stream *stream, uint32_t block) {
    if (stream->filled[block]) {
        stream->filled[block] = 0;
        --stream->filled_count;
    }
    silence_block(stream, block);
}

// How far the cursor has gone since the last look. A buffer that stopped by
// itself played once to its end, where the cursor went back to the start.
uint32_t cursor_moved(const vyn_stream *stream, const BufferLook &look) {
    const uint32_t ring = ring_bytes(stream);
    if (!running(look) && !stream->paused && !stream->ring_held) return ring - stream->ring_cursor;
    return (look.play + ring - stream->ring_cursor) % ring;
}

// Copies one block of the buffer over another.
void copy_block(vyn_stream *stream, uint32_t from, uint32_t to) {
    const BufferLock lock(stream);
    platform::SoundBuffer *buffer = lock.buffer();
    if (buffer == nullptr) return;
    const uint32_t size = stream->block_bytes;
    void *source = nullptr, *target = nullptr;
    uint32_t source_bytes = 0, target_bytes = 0;
    if (buffer->Lock(from * size, size, &source, &source_bytes, nullptr, nullptr, 0) != DS_OK)
        return;
    if (buffer->Lock(to * size, size, &target, &target_bytes, nullptr, nullptr, 0) == DS_OK) {
        if (source != nullptr && target != nullptr)
            std::memcpy(target, source, std::min(source_bytes, target_bytes));
        buffer->Unlock(target, target_bytes, nullptr, 0);
    }
    buffer->Unlock(source, source_bytes, nullptr, 0);
}

// Books the `kept` blocks with data from `first` on as copied to the start of
// the buffer, with the cursor's view moved by as much; the blocks after them
// are free, and those that held data are silenced (free blocks are silent).
void book_moved_to_start(vyn_stream *stream, uint32_t first, uint32_t kept) {
    stream->ring_cursor -= first * stream->block_bytes;
    for (uint32_t block = 0; block < kRingBlocks; ++block) {
        if (block >= kept && stream->filled[block]) silence_block(stream, block);
        stream->filled[block] = block < kept ? 1 : 0;
    }
    stream->filled_count = static_cast<uint8_t>(kept);
    stream->next_block = static_cast<uint8_t>(kept % kRingBlocks);
}

// Stops the buffer and starts it again from its start with the ring empty:
// the cursor has passed every block with data, so the next block written
// there holds the first frame not yet heard.
void restart(vyn_stream *stream) {
    {
        const BufferLock lock(stream);
        if (lock.buffer() == nullptr) return;
        lock.buffer()->Stop();
        lock.buffer()->SetCurrentPosition(0);
    }
    stream->ring_held = 1;
    stream->ring_cursor = 0;
    book_moved_to_start(stream, 0, 0);
}

// When the data reaches the buffer's end and the cursor is in its second
// half, the data moves to the start (the blocks there are free, so the
// mixer is not reading them) and the cursor jumps with it, the buffer
// stopped for that instant so that no period is mixed in between. It stays
// stopped when the mixer could reach the end of the data in its next two
// periods, while the blocks after it are written.
void rotate_to_start(vyn_stream *stream) {
    const uint32_t first = stream->ring_cursor / stream->block_bytes;
    const uint32_t kept = queued_blocks(stream);
    if (first < kRingBlocks / 2 || kept == 0 || first + kept != kRingBlocks) return;
    for (uint32_t i = 0; i < kept; ++i) copy_block(stream, first + i, i);
    const uint32_t shift = first * stream->block_bytes;
    bool jumped = false;
    {
        const BufferLock lock(stream);
        platform::SoundBuffer *buffer = lock.buffer();
        if (buffer == nullptr) return;
        const bool held = stream->ring_held || stream->paused;
        uint32_t status = 0, cursor = 0, read_end = 0;
        // A buffer that played to its end meanwhile stands stopped at the
        // start; the next look sees that.
        if (buffer->GetStatus(&status) == DS_OK && (held || (status & DSBSTATUS_PLAYING) != 0)) {
            if (!held) buffer->Stop();
            buffer->GetCurrentPosition(&cursor, &read_end);
            jumped = cursor >= shift;  // else it reached its end just before it stopped
        }
        if (jumped) {
            buffer->SetCurrentPosition(cursor - shift);
            const uint32_t ring = ring_bytes(stream);
            const uint32_t read_ahead = (read_end + ring - cursor) % ring;
            if (!held && ring - cursor <= 2 * read_ahead)
                stream->ring_held = 1;
            else if (!held)
                buffer->Play(0, 0, 0);
        }
    }
    if (!jumped) {
        for (uint32_t i = 0; i < kept; ++i) silence_block(stream, i);
        return;
    }
    book_moved_to_start(stream, first, kept);
}

enum class Settled { ok, lost, ended };

// Brings the ring up to the cursor: frees the blocks it has left and, when it
// went past the decoded data, starts again from the first frame not heard.
Settled settle(vyn_stream *stream) {
    const BufferLook look = look_at_buffer(stream);
    if (!look.ok) return Settled::ok;  // the fills still run
    if ((look.status & DSBSTATUS_BUFFERLOST) != 0) return Settled::lost;
    const uint32_t queued = queued_bytes(stream);
    const uint32_t moved = cursor_moved(stream, look);
    const uint32_t first = stream->ring_cursor / stream->block_bytes;
    const uint32_t left = (stream->ring_cursor % stream->block_bytes + moved) / stream->block_bytes;
    for (uint32_t back = 0; back < left && back < kRingBlocks; ++back)
        free_block(stream, next_in_ring(first, back));
    stream->ring_cursor = (stream->ring_cursor + moved) % ring_bytes(stream);
    if (moved <= queued) return Settled::ok;
    if (stream->end_reached && stream->filled_count == 0) return Settled::ended;
    restart(stream);
    return Settled::ok;
}

// A block is written only when it and the one after it are free, and never
// at the start while data runs up to the end: the data moves there instead.
bool may_fill(const vyn_stream *stream) {
    const uint32_t block = stream->next_block;
    if (block == 0 && stream->filled_count != 0) return false;
    return !stream->filled[block] && !stream->filled[next_in_ring(block, 1)];
}

// Decodes the next block's audio into the scratch block and pads a short
// result with silence; returns the bytes the decoder gave.
uint32_t decode_next(vyn_instance *inst, vyn_stream *stream) {
    const bool can_decode = stream->decoder != nullptr && stream->qv_decode != nullptr;
    const uint32_t size = stream->block_bytes;
    const uint32_t got =
        can_decode ? stream->qv_decode(&inst->fileio, stream->decoder, stream->scratch, size) : 0;
    if (got < size) std::memset(stream->scratch + got, silence_byte(stream), size - got);
    return got;
}

// Writes the decoded block into the buffer at `block`. The block counts as
// filled when the decoder gave anything. A fill that got nothing ends the
// item, whatever the decoder answers to qv_isend: one whose reads fail says
// it has not ended, and the stream would play silence for ever.
void store_block(vyn_stream *stream, uint32_t block, uint32_t got) {
    if (!write_block(stream, block, stream->scratch)) return;
    if (got != 0) {
        stream->filled[block] = 1;
        ++stream->filled_count;
    } else {
        stream->end_reached = 1;
    }
    stream->next_block = static_cast<uint8_t>(next_in_ring(block, 1));
}

// Before a block decoded during play is written: a cursor that reached its
// place meanwhile has not heard it, so play starts again there (the block
// then goes to the start of the buffer); one whose read-ahead nears it waits
// stopped while it is written.
void make_room(vyn_stream *stream, uint32_t ahead) {
    if (stream->ring_held) return;
    const BufferLook look = look_at_buffer(stream);
    if (!look.ok) return;
    const uint32_t moved = cursor_moved(stream, look);
    if (moved > ahead) {
        restart(stream);
        return;
    }
    const uint32_t ring = ring_bytes(stream);
    const uint32_t read_ahead = (look.write + ring - look.play) % ring;
    if (ahead - moved > 2 * read_ahead) return;
    {
        const BufferLock lock(stream);
        if (lock.buffer() != nullptr) lock.buffer()->Stop();
    }
    stream->ring_held = 1;
}

// The fills of a service turn.
void refill(vyn_instance *inst, vyn_stream *stream) {
    for (uint32_t i = 0; i < kRingBlocks - 1 && stream->buffer != nullptr; ++i) {
        rotate_to_start(stream);
        if (!may_fill(stream)) break;
        const uint32_t ahead = queued_bytes(stream);
        const uint32_t got = decode_next(inst, stream);
        make_room(stream, ahead);
        store_block(stream, stream->next_block, got);
    }
}

}  // namespace

void reset_ring(vyn_stream *stream) {
    stream->next_block = 0;
    stream->end_reached = 0;
    stream->filled_count = 0;
    std::memset(stream->filled, 0, sizeof stream->filled);
    stream->ring_cursor = 0;
    stream->ring_held = 0;
}

void fill_block(vyn_instance *inst, vyn_stream *stream) {
    if (!may_fill(stream) || stream->buffer == nullptr) return;
    store_block(stream, stream->next_block, decode_next(inst, stream));
}

uint32_t service_ring(vyn_instance *inst, vyn_stream *stream) {
    if (!inst->dev_open || stream->decoder == nullptr || stream->buffer == nullptr) return 1;
    Settled settled = settle(stream);
    if (settled == Settled::lost) return 1;
    if (settled == Settled::ok) {
        refill(inst, stream);
        stream->qv_decode(&inst->fileio, stream->decoder, nullptr, 0);
        settled = settle(stream);
        if (settled == Settled::lost) return 1;
    }
    if (settled == Settled::ok && !stream->paused && stream->filled_count != 0) {
        play_once(stream);
        stream->ring_held = 0;
    }
    return stream->end_reached && stream->filled_count == 0 ? 1 : 0;
}
