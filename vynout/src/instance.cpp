// The three exports, creation and destruction of the instance, and the
// first-generation slots that forward to their later counterparts.
#include "instance.h"

#include <cstring>

#include "api_table.h"
#include "callbacks.h"
#include "levels.h"
#include "locks.h"
#include "object.h"
#include "slots.h"
#include "system/semaphore.h"

// Allocates through the alloc callback stored in the instance at creation and passes it the user
// value given then; instance_free below uses the free callback of that same record.
void *instance_alloc(vyn_instance *inst, uint32_t size) {
    return inst->utl.alloc(inst->user, size);
}

void instance_free(vyn_instance *inst, void *block) { inst->utl.free(inst->user, block); }

// Reports the same VYN_VERSION that plugin_version_ok uses as the upper bound for a plug-in's
// contract version.
VYN_EXPORT uint32_t VYN_STDCALL vyn_version(void) { return VYN_VERSION; }

// Builds an instance from a callback record of any size the client passes. The record is copied
// into a zeroed local, callbacks are resolved, the instance is allocated and zeroed, then the two
// locks, the file services, the entry table and the level tables are set up in that order. Null is
// returned when allocation or either lock fails.
VYN_EXPORT vyn_instance *VYN_STDCALL vyn_const_utl(void *user, const vyn_utl *utl,
                                                   uint32_t size) {
    vyn_utl given{};
    if (utl != nullptr) {
        // Whole entries only, and never more than the record holds.
        const uint32_t limit = size < sizeof(vyn_utl) ? size : sizeof(vyn_utl);
        // Only whole pointer-sized entries are copied, so a shorter record leaves the later
        // entries zero for resolve_callbacks. Example with 8-byte pointers: size 20 gives limit 20
        // and copies 20 - 20 % 8 = 16 bytes, two entries. A size of 0 copies nothing.
        std::memcpy(&given, utl, limit - limit % sizeof(void *));
    }
    const vyn_utl resolved = resolve_callbacks(given);

    // The instance is allocated with the resolved alloc, so it has to be released with the free of
    // the same record; destroy saves that callback before tearing down.
    auto *inst = static_cast<vyn_instance *>(resolved.alloc(user, sizeof(vyn_instance)));
    if (inst == nullptr) return nullptr;
    // Zeroing leaves both lock pointers and the object list null, and destroy tests these pointers
    // when it is called from a failed creation below.
    std::memset(static_cast<void *>(inst), 0, sizeof(vyn_instance));
    inst->user = user;
    inst->utl = resolved;

    inst->ds_lock = platform::semaphore_create(1, 1);
    // api_lock is created only once ds_lock exists, so a single null test catches a failure of
    // either one; destroy then closes whichever lock was made.
    if (inst->ds_lock != nullptr) inst->api_lock = platform::semaphore_create(1, 1);
    if (inst->api_lock == nullptr) {
        destroy(inst);
        return nullptr;
    }
    fill_fileio(&inst->fileio);
    fill_api_table(&inst->api);
    build_tables(inst);
    return inst;
}

// The two-callback form fills a full-size record with only alloc and free set, leaving every other
// entry zero for resolve_callbacks.
VYN_EXPORT vyn_instance *VYN_STDCALL vyn_const(void *user, vyn_alloc_fn alloc, vyn_free_fn free) {
    vyn_utl memory{};
    memory.alloc = alloc;
    memory.free = free;
    return vyn_const_utl(user, &memory, sizeof(vyn_utl));
}

// A null instance is ignored. The free callback and user value are copied out first, because the
// instance's own memory is released through them at the end.
void VYN_STDCALL destroy(vyn_instance *inst) {
    if (inst == nullptr) return;
    const vyn_free_fn release_block = inst->utl.free;
    void *const user = inst->user;

    // Never released: the lock is closed below while held.
    if (inst->api_lock != nullptr) lock_api(inst);
    // The loop always takes the current head and never advances, so it ends only because each
    // release helper takes its object off the list.
    while (inst->first != nullptr) {
        vyn_object *object = inst->first;
        if (object->kind == kKindStream)
            destroy_stream_locked(object);
        else
            release_sound_locked(object);
    }
    close_device(inst);

    if (platform::Semaphore *lock = inst->api_lock) {
        inst->api_lock = nullptr;
        platform::semaphore_close(lock);
    }
    if (platform::Semaphore *lock = inst->ds_lock) {
        inst->ds_lock = nullptr;
        platform::semaphore_close(lock);
    }
    // The saved copies are used here because inst points to the block that this call frees.
    release_block(user, inst);
}

// Always reports VYN_DSERR_INVALIDCALL and reads none of its arguments; reserved14 below does
// nothing.
vyn_hresult VYN_STDCALL reserved13(uint32_t, uint32_t, uint32_t) { return VYN_DSERR_INVALIDCALL; }

void VYN_STDCALL reserved14(uint32_t) {}

vyn_hresult VYN_STDCALL device_open_v1(vyn_instance *inst, const char *name, uint32_t channels,
                                       uint32_t bits, uint32_t rate, void *window, uint32_t coop,
                                       uint32_t, uint32_t) {
    // The first-generation open drops its last two arguments.
    return device_open(inst, name, channels, bits, rate, window, coop);
}

vyn_sound *VYN_STDCALL sound_load_v1(vyn_instance *inst, const char *file, const char *plugin) {
    // Loads track 0 with no switches.
    return sound_load(inst, file, plugin, 0, 0);
}

// This and the following first-generation sound entries ignore the instance argument and pass the
// sound straight to the later entry.
vyn_sound *VYN_STDCALL sound_duplicate_v1(vyn_instance *, vyn_sound *sound) {
    return sound_duplicate(sound);
}

void VYN_STDCALL sound_release_v1(vyn_instance *, vyn_sound *sound) { sound_release(sound); }

vyn_hresult VYN_STDCALL sound_play_v1(vyn_instance *, vyn_sound *sound, uint32_t loop) {
    return sound_play(sound, loop);
}

void VYN_STDCALL sound_stop_v1(vyn_instance *, vyn_sound *sound) { sound_stop(sound); }

vyn_hresult VYN_STDCALL sound_volume_v1(vyn_instance *, vyn_sound *sound, int32_t volume) {
    return sound_volume(sound, volume);
}

vyn_hresult VYN_STDCALL sound_pan_v1(vyn_instance *, vyn_sound *sound, int32_t pan) {
    return sound_pan(sound, pan);
}

vyn_hresult VYN_STDCALL sound_pitch_v1(vyn_instance *, vyn_sound *sound, int32_t pitch) {
    return sound_pitch(sound, pitch);
}

vyn_hresult VYN_STDCALL sound_seek_v1(vyn_instance *, vyn_sound *sound, uint32_t position) {
    return sound_seek(sound, position);
}

uint32_t VYN_STDCALL sound_status_v1(vyn_instance *, vyn_sound *sound) {
    return sound_status(sound);
}
