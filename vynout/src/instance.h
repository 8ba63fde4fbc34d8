// The library instance: the entry table first, then the library's own state.
#pragma once

#include <atomic>
#include <cstdint>

#include "qv_plugin.h"
#include "vynout.h"

namespace platform {
struct Semaphore;
class SoundDevice;
class SoundBuffer;
}  // namespace platform

struct vyn_object;

// Entries of the octave table (0..3072) followed by the level table.
constexpr uint32_t kOctaveEntries = 3073;
constexpr uint32_t kTableEntries = 19458;

struct vyn_instance {
    vyn_api api;
    void *user;
    vyn_utl utl;
    std::atomic<uint8_t> dev_open;  // also read without a lock by stream workers
    platform::Semaphore *ds_lock;
    platform::Semaphore *api_lock;
    platform::SoundDevice *dsound;
    platform::SoundBuffer *primary;
    vyn_object *first;
    vyn_object *last;
    qv_fileio fileio;
    uint16_t tables[kTableEntries];
};

// The instance that owns a service block handed to a plug-in.
vyn_instance *instance_of(qv_fileio *io);

// Memory through the client's callbacks.
void *instance_alloc(vyn_instance *inst, uint32_t size);
void instance_free(vyn_instance *inst, void *block);
