// Creating and destroying streams, and the teardown that the instance's
// destroy uses for every stream it still owns.
#include <new>

#include "slots.h"
#include "stream.h"
#include "system/semaphore.h"
#include "system/thread.h"

namespace {

constexpr std::size_t kWorkerStack = 8192;
constexpr uint16_t kFullVolume = 0x4000;

// Called with the API lock held and, once the worker runs, the state lock
// taken; the state lock is closed here, not released.
void free_stream(vyn_instance *inst, vyn_stream *stream) {
    if (stream->kind != kKindStream || stream->owner != inst) return;
    list_unlink(inst, stream);
    close_stream_decoder(inst, stream);
    if (stream->thread_started) {
        // The worker is between turns: the wake ends its sleep, and it sees
        // the request.
        stream->exit_request = 1;
        platform::semaphore_release(stream->wake_signal);
        platform::semaphore_wait(stream->exit_signal);
    }
    for (platform::Semaphore **member : {&stream->state_lock, &stream->buffer_lock,
                                         &stream->exit_signal, &stream->wake_signal}) {
        if (platform::Semaphore *semaphore = *member) {
            *member = nullptr;
            platform::semaphore_close(semaphore);
        }
    }
    stream->~vyn_stream();
    instance_free(inst, stream);
}

vyn_stream *new_stream(vyn_instance *inst, uint32_t tick) {
    void *block = instance_alloc(inst, sizeof(vyn_stream));
    if (block == nullptr) return nullptr;
    auto *stream = new (block) vyn_stream{};
    stream->owner = inst;
    stream->kind = kKindStream;
    stream->req_volume = kFullVolume;
    stream->tick = tick;
    list_append(inst, stream);

    stream->state_lock = platform::semaphore_create(1, 1);
    if (stream->state_lock != nullptr) stream->buffer_lock = platform::semaphore_create(1, 1);
    if (stream->buffer_lock != nullptr) stream->exit_signal = platform::semaphore_create(0, 1);
    if (stream->exit_signal != nullptr) stream->wake_signal = platform::semaphore_create(0, 1);
    if (stream->wake_signal == nullptr) {
        free_stream(inst, stream);
        return nullptr;
    }
    stream->thread_started = 1;
    if (!platform::thread_start(stream_thread, stream, kWorkerStack)) {
        // No worker: nothing will ever release the exit signal.
        stream->thread_started = 0;
        free_stream(inst, stream);
        return nullptr;
    }
    return stream;
}

}  // namespace

vyn_stream *VYN_STDCALL stream_create(vyn_instance *inst, uint32_t tick_ms) {
    if (inst == nullptr) return nullptr;
    const ApiLock lock(inst);
    return new_stream(inst, tick_ms);
}

void VYN_STDCALL stream_destroy(vyn_stream *stream) {
    if (stream == nullptr || stream->owner == nullptr || stream->kind != kKindStream) return;
    vyn_instance *inst = stream->owner;
    const ApiLock lock(inst);
    lock_state(stream);
    free_stream(inst, stream);
}

void destroy_stream_locked(vyn_object *object) {
    auto *stream = static_cast<vyn_stream *>(object);
    lock_state(stream);
    free_stream(stream->owner, stream);
}
