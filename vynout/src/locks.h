// The instance's API and DirectSound locks, and the object list. The lock
// order of the whole library: API lock, a stream's state lock, that stream's
// buffer lock, the DirectSound lock; the last two are never held together.
#pragma once

#include <cstdint>

struct vyn_instance;
struct vyn_object;

void lock_api(vyn_instance *inst);
void unlock_api(vyn_instance *inst);
void lock_ds(vyn_instance *inst);
void unlock_ds(vyn_instance *inst);

// Holds the API lock for a scope.
class ApiLock {
public:
    explicit ApiLock(vyn_instance *inst) : inst_(inst) { lock_api(inst_); }
    ~ApiLock() { unlock_api(inst_); }
    ApiLock(const ApiLock &) = delete;
    ApiLock &operator=(const ApiLock &) = delete;

private:
    vyn_instance *inst_;
};

// Holds the DirectSound lock for a scope.
class DsLock {
public:
    explicit DsLock(vyn_instance *inst) : inst_(inst) { lock_ds(inst_); }
    ~DsLock() { unlock_ds(inst_); }
    DsLock(const DsLock &) = delete;
    DsLock &operator=(const DsLock &) = delete;

private:
    vyn_instance *inst_;
};

// The list is changed only under the API lock.
void list_append(vyn_instance *inst, vyn_object *object);
// The object's own links are left as they were.
void list_unlink(vyn_instance *inst, vyn_object *object);
