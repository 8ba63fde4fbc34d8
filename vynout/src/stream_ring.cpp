// The ring of four blocks: the worker frees the blocks the play cursor has
// left and refills free ones from the decoder, writing straight into the
// locked buffer memory. At most three blocks hold data, so the block after
// the write position is always free.
#include <cstring>

#include "sound/dsound.h"
#include "stream.h"

namespace {

uint32_t next_in_ring(uint32_t block, uint32_t step) { return (block + step) % kRingBlocks; }

uint8_t silence_byte(const vyn_stream *stream) {
    return stream->decoder != nullptr && decoder_info(stream).bytes_per_sample == 1 ? 0x80 : 0;
}

// Decodes into one locked region and pads a short result with silence; the
// block counts as filled when anything came, else the decoder's end answer is
// recorded.
void decode_into(vyn_instance *inst, vyn_stream *stream, uint32_t block, uint8_t *region,
                 uint32_t region_bytes) {
    const bool can_decode = stream->decoder != nullptr && stream->qv_decode != nullptr;
    const uint32_t got =
        can_decode ? stream->qv_decode(&inst->fileio, stream->decoder, region, region_bytes) : 0;
    if (got < region_bytes) std::memset(region + got, silence_byte(stream), region_bytes - got);
    if (got != 0) {
        stream->filled[block] = 1;
        ++stream->filled_count;
    } else if (stream->decoder != nullptr && stream->qv_isend != nullptr) {
        stream->end_reached = static_cast<uint8_t>(stream->qv_isend(&inst->fileio, stream->decoder));
    } else {
        stream->end_reached = 1;
    }
}

}  // namespace

void reset_ring(vyn_stream *stream) {
    stream->next_block = 0;
    stream->end_reached = 0;
    stream->filled_count = 0;
    std::memset(stream->filled, 0, sizeof stream->filled);
}

void fill_block(vyn_instance *inst, vyn_stream *stream) {
    const uint32_t block = stream->next_block;
    if (stream->filled[block] || stream->filled[next_in_ring(block, 1)]) return;
    const BufferLock lock(stream);
    platform::SoundBuffer *buffer = lock.buffer();
    if (buffer == nullptr) return;
    void *region = nullptr;
    uint32_t region_bytes = 0;
    if (buffer->Lock(block * stream->block_bytes, stream->block_bytes, &region, &region_bytes,
                     nullptr, nullptr, 0) != platform::DS_OK)
        return;
    if (region != nullptr && region_bytes != 0) {
        decode_into(inst, stream, block, static_cast<uint8_t *>(region), region_bytes);
        stream->next_block = static_cast<uint8_t>(next_in_ring(block, 1));
    }
    buffer->Unlock(region, region_bytes, nullptr, 0);
}

uint32_t service_ring(vyn_instance *inst, vyn_stream *stream) {
    if (!inst->dev_open || stream->decoder == nullptr || stream->buffer == nullptr) return 1;
    uint32_t play_cursor = 0;
    bool cursor_known = false;
    {
        const BufferLock lock(stream);
        if (lock.buffer() != nullptr)
            cursor_known = lock.buffer()->GetCurrentPosition(&play_cursor, nullptr) ==
                           platform::DS_OK;
    }
    if (cursor_known && stream->block_bytes != 0) {
        // Free the blocks behind the one being played, the one just left first.
        const uint32_t playing = play_cursor / stream->block_bytes;
        for (uint32_t back = 3; back >= 1; --back) {
            const uint32_t block = next_in_ring(playing, back);
            if (!stream->filled[block]) break;
            stream->filled[block] = 0;
            --stream->filled_count;
        }
    }
    for (uint32_t i = 0; i < kRingBlocks - 1; ++i) fill_block(inst, stream);
    stream->qv_decode(&inst->fileio, stream->decoder, nullptr, 0);
    return stream->end_reached && stream->filled_count == 0 ? 1 : 0;
}
