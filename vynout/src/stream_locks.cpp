// A stream's state and buffer locks.
#include "stream.h"
#include "system/semaphore.h"

void lock_state(vyn_stream *stream) { platform::semaphore_wait(stream->state_lock); }

uint32_t trylock_state(vyn_stream *stream) {
    return platform::semaphore_try(stream->state_lock) ? 0 : 1;
}

void unlock_state(vyn_stream *stream) { platform::semaphore_release(stream->state_lock); }

platform::SoundBuffer *lock_buffer(vyn_stream *stream) {
    platform::semaphore_wait(stream->buffer_lock);
    if (stream->buffer == nullptr) {
        platform::semaphore_release(stream->buffer_lock);
        return nullptr;
    }
    return stream->buffer;
}

void unlock_buffer(vyn_stream *stream) { platform::semaphore_release(stream->buffer_lock); }

void wake_worker(vyn_stream *stream) { platform::semaphore_release(stream->wake_signal); }
