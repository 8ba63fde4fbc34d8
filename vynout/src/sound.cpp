// Static sound slots; built with the sound output layer.
#include "levels.h"
#include "slots.h"

void VYN_STDCALL pause_all(vyn_instance *, int32_t) {}
vyn_sound *VYN_STDCALL sound_load(vyn_instance *, const char *, const char *, uint32_t,
                                  uint32_t) {
    return nullptr;
}
vyn_sound *VYN_STDCALL sound_duplicate(vyn_sound *) { return nullptr; }
void VYN_STDCALL sound_release(vyn_sound *) {}
vyn_hresult VYN_STDCALL sound_play(vyn_sound *s, uint32_t) {
    return s == nullptr ? VYN_E_INVALIDARG : VYN_DSERR_INVALIDCALL;
}
void VYN_STDCALL sound_stop(vyn_sound *) {}
vyn_hresult VYN_STDCALL sound_volume(vyn_sound *s, int32_t) {
    return s == nullptr ? VYN_E_INVALIDARG : VYN_DSERR_INVALIDCALL;
}
vyn_hresult VYN_STDCALL sound_pan(vyn_sound *s, int32_t) {
    return s == nullptr ? VYN_E_INVALIDARG : VYN_DSERR_INVALIDCALL;
}
vyn_hresult VYN_STDCALL sound_pitch(vyn_sound *s, int32_t) {
    return s == nullptr ? VYN_E_INVALIDARG : VYN_DSERR_INVALIDCALL;
}
vyn_hresult VYN_STDCALL sound_seek(vyn_sound *s, uint32_t) {
    return s == nullptr ? VYN_E_INVALIDARG : VYN_DSERR_INVALIDCALL;
}
uint32_t VYN_STDCALL sound_status(vyn_sound *) { return 0x10; }
void release_sound_locked(vyn_object *) {}
vyn_hresult apply_position(vyn_instance *, vyn_object *, uint32_t) { return VYN_DSERR_INVALIDCALL; }
