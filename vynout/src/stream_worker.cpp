// The stream's worker thread and its five-state machine, driven by the
// request flags that the slots set. The worker sleeps until it has something
// to do (stream.h), tries the state lock, and takes the machine's steps until
// the stream rests, so that a request is carried out when it is made, at any
// tick; a playing stream's step services the ring.
#include <algorithm>
#include <cstdint>

#include "sound/dsound.h"
#include "stream.h"
#include "system/clock.h"
#include "system/semaphore.h"

namespace {

// Fills that got nothing count toward the dry end only while the worker asks
// at its pace: one that comes later than this after the last (the process
// was stopped, say) starts the dry spell afresh.
constexpr uint32_t kMinAskingPauseMs = 200;

uint32_t asking_pause_ms(const vyn_stream *stream) {
    const uint64_t pause = std::max<uint64_t>(uint64_t{2} * stream->tick, kMinAskingPauseMs);
    return static_cast<uint32_t>(std::min<uint64_t>(pause, UINT32_MAX));
}

// A Play that fails (the buffer lost when the device was opened again, say)
// leaves the stream reporting that it has stopped, so that a client waiting
// for the end is not left waiting.
uint8_t step_open(vyn_stream *stream) {
    if (stream->close_request || stream->open_request) return kStateClosing;
    if (!stream->play_request) return kStateOpen;
    stream->play_request = 0;
    const BufferLock lock(stream);
    if (lock.buffer() == nullptr ||
        lock.buffer()->Play(0, 0, platform::DSBPLAY_LOOPING) != platform::DS_OK) {
        stream->finished = 1;
        return kStateOpen;
    }
    stream->playing = 1;
    stream->play_flags = platform::DSBPLAY_LOOPING;
    return kStatePlaying;
}

uint8_t step_playing(vyn_instance *inst, vyn_stream *stream) {
    ring_restart_late_dry_spell(*stream, platform::tick_count(), asking_pause_ms(stream));
    if (service_ring(inst, stream) != 0) stream->stop_request = 1;
    if (!stream->close_request && !stream->stop_request) return kStatePlaying;
    stream->stop_request = 0;
    {
        const BufferLock lock(stream);
        if (lock.buffer() != nullptr) lock.buffer()->Stop();
    }
    stream->playing = 0;
    stream->finished = 1;
    return kStateOpen;
}

// Whether the state's step would do nothing but service a playing ring.
bool resting(const vyn_stream *stream) {
    switch (stream->state) {
    case kStateIdle: return !stream->open_request;
    case kStateOpening:
    case kStateClosing: return false;
    case kStateOpen:
        return !stream->close_request && !stream->open_request && !stream->play_request;
    case kStatePlaying: return !stream->close_request && !stream->stop_request;
    default: return true;
    }
}

// Whether the worker comes back a tick after this turn without being woken:
// to try again an open that failed at its early checks, or to ask the
// decoder again while the ring has room (it gave nothing, or short pieces)
// or while the buffer takes no notifications.
bool asks_at_tick(const vyn_stream *stream) {
    if (stream->state == kStateIdle) return stream->open_request;
    return stream->state == kStatePlaying && !ring_waits_for_buffer(stream);
}

// Sleeps until woken, or at most a tick when `asking`; a tick of 0 only
// yields.
void rest(vyn_stream *stream, bool asking) {
    if (stream->tick == 0)
        platform::sleep_ms(0);
    else if (asking)
        platform::semaphore_wait_for(stream->wake_signal, stream->tick);
    else
        platform::semaphore_wait(stream->wake_signal);
}

// The steps of a turn, from one step on until the stream rests. An open
// that failed ends the turn; one that failed at its early checks is tried
// again a tick later.
void settle(vyn_stream *stream) {
    for (;;) {
        const uint8_t from = stream->state;
        stream_turn(stream);
        if (from == kStateOpening && stream->state == kStateIdle) return;
        if (!resting(stream)) continue;
        // A stream that starts playing services its ring at once only when
        // its buffer will not wake the worker for it: it stops at once when
        // it has nothing left to play, and asks a decoder that gave nothing.
        if (stream->state == from || stream->state != kStatePlaying ||
            (ring_waits_for_buffer(stream) && !stream->end_reached))
            return;
    }
}

}  // namespace

bool worker_has_work(const vyn_stream *stream, SlotEffect effect) {
    if (!resting(stream)) return true;
    return effect == SlotEffect::kDecoderMoved && stream->state == kStatePlaying &&
           stream->end_reached;
}

void stream_turn(vyn_stream *stream) {
    vyn_instance *inst = stream->owner;
    switch (stream->state) {
    case kStateIdle:
        if (stream->open_request) stream->state = kStateOpening;
        break;
    case kStateOpening:
        // A failed open goes back to idle; when it failed at its early checks
        // the request is still set and is tried again.
        if (open_stream_decoder(inst, stream, stream->file_path, stream->plugin_path,
                                stream->req_buffer_ms, stream->req_pcm_index,
                                stream->req_switches) != 0)
            stream->state = kStateIdle;
        break;
    case kStateOpen: stream->state = step_open(stream); break;
    case kStatePlaying: stream->state = step_playing(inst, stream); break;
    case kStateClosing:
        close_stream_decoder(inst, stream);
        stream->state = kStateIdle;
        break;
    default: break;
    }
}

void stream_thread(void *raw) {
    auto *stream = static_cast<vyn_stream *>(raw);
    bool asking = false;
    while (!stream->exit_request) {
        rest(stream, asking);
        // A teardown holds the state lock: its request is seen without it.
        if (stream->exit_request) break;
        if (!worker_trylock_state(stream)) continue;
        if (stream->exit_request) {
            unlock_state(stream);
            break;
        }
        settle(stream);
        asking = asks_at_tick(stream);
        unlock_state(stream);
    }
    // The last access to the record: its teardown waits for this.
    platform::semaphore_release(stream->exit_signal);
}
