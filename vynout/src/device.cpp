// Output device slots; built with the sound output layer.
#include "slots.h"

vyn_hresult VYN_STDCALL device_open(vyn_instance *inst, const char *, uint32_t, uint32_t,
                                    uint32_t, void *, uint32_t) {
    return inst == nullptr ? VYN_E_INVALIDARG : VYN_DSERR_INVALIDCALL;
}
void VYN_STDCALL device_close(vyn_instance *) {}
void *VYN_STDCALL get_dsound(vyn_instance *) { return nullptr; }
void *VYN_STDCALL get_primary(vyn_instance *) { return nullptr; }
void *VYN_STDCALL get_buffer(vyn_instance *, void *) { return nullptr; }
void close_device(vyn_instance *) {}
