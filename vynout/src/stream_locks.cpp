// A stream's state and buffer locks, and the wake of its worker.
#include "stream.h"
#include "system/semaphore.h"

void lock_state(vyn_stream *stream) { platform::semaphore_wait(stream->state_lock); }

uint32_t trylock_state(vyn_stream *stream) {
    return platform::semaphore_try(stream->state_lock) ? 0 : 1;
}

void unlock_state(vyn_stream *stream) {
    platform::semaphore_release(stream->state_lock);
    // The flag is read after the lock is free, and the worker raises it
    // before it tries again: one of the two sees the other.
    if (stream->worker_waiting.exchange(0) != 0) wake_worker(stream);
}

bool worker_trylock_state(vyn_stream *stream) {
    if (trylock_state(stream) == 0) return true;
    stream->worker_waiting = 1;
    if (trylock_state(stream) != 0) return false;
    stream->worker_waiting = 0;
    return true;
}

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

void wake_stream_workers(vyn_instance *inst) {
    for (vyn_object *object = inst->first; object != nullptr; object = object->next)
        if (object->kind == kKindStream) wake_worker(static_cast<vyn_stream *>(object));
}
