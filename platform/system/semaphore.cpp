#include "system/semaphore.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace platform {

struct Semaphore {
    std::mutex mutex;
    std::condition_variable available;
    int32_t count;
    int32_t maximum;
};

Semaphore *semaphore_create(int32_t initial, int32_t maximum) {
    if (maximum < 1 || initial < 0 || initial > maximum) return nullptr;
    return new (std::nothrow) Semaphore{{}, {}, initial, maximum};
}

void semaphore_close(Semaphore *semaphore) { delete semaphore; }

void semaphore_wait(Semaphore *semaphore) {
    std::unique_lock lock(semaphore->mutex);
    semaphore->available.wait(lock, [semaphore] { return semaphore->count > 0; });
    --semaphore->count;
}

bool semaphore_try(Semaphore *semaphore) {
    std::lock_guard lock(semaphore->mutex);
    if (semaphore->count == 0) return false;
    --semaphore->count;
    return true;
}

bool semaphore_wait_for(Semaphore *semaphore, uint32_t milliseconds) {
    std::unique_lock lock(semaphore->mutex);
    if (!semaphore->available.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                       [semaphore] { return semaphore->count > 0; }))
        return false;
    --semaphore->count;
    return true;
}

bool semaphore_release(Semaphore *semaphore) {
    // Notify under the mutex: a waiter may close the semaphore as soon as it
    // sees the count, and must not do so while this thread still touches it.
    std::lock_guard lock(semaphore->mutex);
    if (semaphore->count >= semaphore->maximum) return false;
    ++semaphore->count;
    semaphore->available.notify_one();
    return true;
}

}  // namespace platform
