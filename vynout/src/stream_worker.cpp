// The stream's worker thread: one turn per tick, in which it tries the state
// lock (skipping the turn when a slot holds it) and takes one step of its
// five-state machine, driven by the request flags that the slots set.
#include "sound/dsound.h"
#include "stream.h"
#include "system/clock.h"
#include "system/semaphore.h"

namespace {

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

}  // namespace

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
    while (!stream->exit_request) {
        // The teardown's wake ends the sleep at once, however long the tick.
        if (stream->tick == 0)
            platform::sleep_ms(0);
        else
            platform::semaphore_wait_for(stream->wake_signal, stream->tick);
        if (trylock_state(stream) != 0) continue;
        if (stream->exit_request) {
            unlock_state(stream);
            break;
        }
        stream_turn(stream);
        unlock_state(stream);
    }
    // The last access to the record: its teardown waits for this.
    platform::semaphore_release(stream->exit_signal);
}
