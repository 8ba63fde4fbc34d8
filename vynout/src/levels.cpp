// Level tables and appliers; built with the sound output layer.
#include "levels.h"

#include "instance.h"

void build_tables(vyn_instance *) {}
vyn_hresult apply_volume(vyn_instance *, vyn_object *, int32_t) { return VYN_DSERR_INVALIDCALL; }
vyn_hresult apply_pan(vyn_instance *, vyn_object *, int32_t) { return VYN_DSERR_INVALIDCALL; }
vyn_hresult apply_pitch(vyn_instance *, vyn_object *, int32_t) { return VYN_DSERR_INVALIDCALL; }
