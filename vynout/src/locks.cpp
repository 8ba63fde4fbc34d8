/*
 * Maps the API and DirectSound locks onto the instance's two semaphores and keeps the instance's
 * doubly linked object list. The list functions take no lock themselves; callers hold the API
 * lock. The last three functions lend the DirectSound lock to clients, with a try form that
 * answers 0 when it took the lock.
 */
#include "locks.h"

#include "instance.h"
#include "object.h"
#include "slots.h"
#include "system/semaphore.h"

void lock_api(vyn_instance *inst) { platform::semaphore_wait(inst->api_lock); }
void unlock_api(vyn_instance *inst) { platform::semaphore_release(inst->api_lock); }
void lock_ds(vyn_instance *inst) { platform::semaphore_wait(inst->ds_lock); }
void unlock_ds(vyn_instance *inst) { platform::semaphore_release(inst->ds_lock); }

void list_append(vyn_instance *inst, vyn_object *object) {
    // The object becomes the tail; on an empty list it also becomes the head.
    object->next = nullptr;
    object->prev = inst->last;
    if (inst->last != nullptr)
        inst->last->next = object;
    else
        inst->first = object;
    inst->last = object;
}

// Unlinking the only object sets both first and last to null.
void list_unlink(vyn_instance *inst, vyn_object *object) {
    if (object->prev != nullptr)
        object->prev->next = object->next;
    else
        inst->first = object->next;
    if (object->next != nullptr)
        object->next->prev = object->prev;
    else
        inst->last = object->prev;
}

// Slots 18 to 20 lend the DirectSound lock to clients; a null instance is ignored
// (and is reported busy by the try).
void VYN_STDCALL dsound_lock(vyn_instance *inst) {
    if (inst != nullptr) lock_ds(inst);
}

uint32_t VYN_STDCALL dsound_trylock(vyn_instance *inst) {
    if (inst == nullptr) return 1;
    // Only a result of 0 means the lock is held, and only that result must be followed by
    // dsound_unlock.
    return platform::semaphore_try(inst->ds_lock) ? 0 : 1;
}

void VYN_STDCALL dsound_unlock(vyn_instance *inst) {
    if (inst != nullptr) unlock_ds(inst);
}
