// The stream object: a four-block ring buffer fed from a decoder by the
// stream's own worker thread, and the internal operations its files share.
// The ring's books (`block_bytes`, `next_block`, `filled`, `end_reached`, ...)
// are the RingBooks the stream begins with (ring_policy.h).
//
// Locks (order: the owner's API lock, the state lock, the buffer lock, the
// DirectSound lock). The state lock guards the stream's fields and its
// decoder between the slots and the worker; the worker only ever tries it,
// and when it finds it busy the slot that lets it go wakes the worker. The
// buffer lock guards `buffer` and every call on it. Flags that the
// predicates and the worker read without a lock are atomic bytes.
//
// The worker sleeps until it has something to do: a slot wakes it when it
// leaves it a request, a device that opens when an open may have waited for
// it, the ring's buffer when its voice reaches the end of a block, drains or
// stops, the teardown when the stream goes. It wakes by itself only a tick
// after a turn that left it something to ask again: an open that failed at
// its early checks, or a ring that still has room (its decoder gave nothing
// or gave short pieces) or whose buffer takes no notifications.
#pragma once

#include <atomic>
#include <cstdint>

#include "instance.h"
#include "locks.h"
#include "object.h"
#include "ring_policy.h"
#include "system/module.h"

namespace platform {
struct Semaphore;
}

constexpr uint32_t kPathChars = 261;  // 260 characters and a terminator

// Worker states.
enum : uint8_t {
    kStateIdle = 0,
    kStateOpening = 1,
    kStateOpen = 2,
    kStatePlaying = 3,
    kStateClosing = 4,
};

// How a position, end point or loop range is stored while the stream is closed.
enum : uint8_t { kPendingNone = 0, kPendingFrames = 1, kPendingSeconds = 2 };

struct vyn_stream : vyn_object, RingBooks {
    platform::Semaphore *state_lock;
    platform::Semaphore *exit_signal;
    platform::Semaphore *buffer_lock;
    // Ends the worker's sleep (stream.h's header says who releases it).
    platform::Semaphore *wake_signal;
    qv_instance *decoder;
    platform::Module module;
    qv_open_fn qv_open;
    qv_decode_fn qv_decode;
    qv_isend_fn qv_isend;
    qv_close_fn qv_close;
    // Optional functions: called only while `decoder` is set.
    qv_switch_fn qv_switch;
    qv_setpos_fn qv_setpos;
    qv_getpos_fn qv_getpos;
    qv_setend_fn qv_setend;
    qv_setloop_fn qv_setloop;
    uint8_t thread_started;
    std::atomic<uint8_t> opened;
    std::atomic<uint8_t> finished;
    std::atomic<uint8_t> open_request;
    uint8_t close_request;
    std::atomic<uint8_t> play_request;
    uint8_t stop_request;
    std::atomic<uint8_t> exit_request;
    // The worker found the state lock busy: the holder wakes it as it lets go.
    std::atomic<uint8_t> worker_waiting;
    // The ring's buffer wakes the worker at the end of each block, when it
    // drains and when it stops; else the worker asks every tick.
    uint8_t notified;
    uint8_t state;
    uint32_t tick;
    uint32_t req_buffer_ms;
    uint32_t req_pcm_index;
    uint32_t req_switches;
    uint16_t req_volume;
    int16_t req_pan;
    int16_t req_pitch;
    uint8_t pending_pos_mode;
    uint8_t pending_end_mode;
    uint8_t pending_loop_mode;
    float pending_pos_sec;
    float pending_end_sec;
    float pending_loop_begin_sec;
    float pending_loop_end_sec;
    uint64_t pending_pos;
    uint64_t pending_end;
    uint64_t pending_loop_begin;
    uint64_t pending_loop_end;
    char file_path[kPathChars];
    char plugin_path[kPathChars];
};

inline qv_info &decoder_info(const vyn_stream *stream) {
    return *reinterpret_cast<qv_info *>(stream->decoder);
}

// stream_locks.cpp. trylock_state answers 0 when taken, 1 when busy.
// unlock_state wakes a worker that found the lock busy. lock_buffer returns
// the stream's buffer with the buffer lock held, or null (holding nothing)
// when the stream has no buffer.
void lock_state(vyn_stream *stream);
uint32_t trylock_state(vyn_stream *stream);
void unlock_state(vyn_stream *stream);
platform::SoundBuffer *lock_buffer(vyn_stream *stream);
void unlock_buffer(vyn_stream *stream);
// Ends the worker's sleep, so that its next turn comes at once.
void wake_worker(vyn_stream *stream);
// With the API lock held: wakes the worker of every stream of the instance,
// so that an open that waited for the device is tried once it opens.
void wake_stream_workers(vyn_instance *inst);
// The worker's try of the state lock: true when taken; when not, the slot
// that holds it wakes the worker as it lets go.
bool worker_trylock_state(vyn_stream *stream);

// stream_worker.cpp, with the state lock held: whether a slot has just left
// the worker something to do before its next tick. Every slot may leave it a
// request; one that moved the decoder (a position, end point or loop range)
// may also give more data to a ring that noted the decoder's end.
enum class SlotEffect : uint8_t { kRequests, kDecoderMoved };
bool worker_has_work(const vyn_stream *stream, SlotEffect effect);

// The owner's API lock and then the stream's state lock, for a slot's body.
// When the slot leaves the worker something to do, the worker is woken once
// the state lock is free for it, and before the API lock is let go, which
// keeps the stream from being destroyed meanwhile.
class StreamSlotLock {
public:
    explicit StreamSlotLock(vyn_stream *stream, SlotEffect effect = SlotEffect::kRequests)
        : api_(stream->owner), stream_(stream), effect_(effect) {
        lock_state(stream_);
    }
    ~StreamSlotLock() {
        const bool wake = worker_has_work(stream_, effect_);
        unlock_state(stream_);
        if (wake) wake_worker(stream_);
    }
    StreamSlotLock(const StreamSlotLock &) = delete;
    StreamSlotLock &operator=(const StreamSlotLock &) = delete;

private:
    ApiLock api_;
    vyn_stream *stream_;
    SlotEffect effect_;
};

// The buffer lock for a scope, when the stream has a buffer.
class BufferLock {
public:
    explicit BufferLock(vyn_stream *stream) : stream_(stream), buffer_(lock_buffer(stream)) {}
    ~BufferLock() {
        if (buffer_ != nullptr) unlock_buffer(stream_);
    }
    BufferLock(const BufferLock &) = delete;
    BufferLock &operator=(const BufferLock &) = delete;
    platform::SoundBuffer *buffer() const { return buffer_; }

private:
    vyn_stream *stream_;
    platform::SoundBuffer *buffer_;
};

// stream_decoder.cpp, with the state lock held. The open sets `state` to
// open itself on success; the close leaves the stream idle.
vyn_hresult open_stream_decoder(vyn_instance *inst, vyn_stream *stream, const char *file,
                                const char *plugin, uint32_t buffer_ms, uint32_t pcm_index,
                                uint32_t switches);
void close_stream_decoder(vyn_instance *inst, vyn_stream *stream);

// stream_ring.cpp, with the state lock held and the stream holding a buffer.
// A fill writes the decoder's next bytes where the ring's data ends, when
// the ring has room.
void fill_block(vyn_instance *inst, vyn_stream *stream);
// 1 when play cannot go on (end of data played out, device closed, no decoder
// or no buffer), else 0.
uint32_t service_ring(vyn_instance *inst, vyn_stream *stream);
// Asks the new buffer to wake the worker at the end of each block, when it
// drains and when it stops; sets `notified` when it will.
void ring_ask_for_wakes(vyn_stream *stream);
// Whether the ring has nothing to ask its decoder until its buffer wakes the
// worker: it is full, or the decoder has ended and the rest plays out.
bool ring_waits_for_buffer(const vyn_stream *stream);

// stream_position.cpp, with the state lock held. With `now` false, a value
// given while the stream is not open is stored for the next open.
qv_status seek_decoder(vyn_instance *inst, vyn_stream *stream, bool now, uint64_t frame);
qv_status end_decoder(vyn_instance *inst, vyn_stream *stream, bool now, uint64_t frame);
qv_status loop_decoder(vyn_instance *inst, vyn_stream *stream, bool now, uint64_t begin,
                       uint64_t end);
uint64_t tell_decoder(vyn_instance *inst, vyn_stream *stream);
// Hands what was stored while closed to a decoder just opened, and clears it.
void hand_over_pending(vyn_instance *inst, vyn_stream *stream);

// stream_worker.cpp: one step of the state machine, with the state lock
// held, and the body of the worker thread, which takes the steps of a turn
// when woken until the stream rests (idle, open and stopped, or playing).
void stream_turn(vyn_stream *stream);
void stream_thread(void *stream);
