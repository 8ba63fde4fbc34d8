// Volume, pan and pitch: the instance's tables and the appliers shared by
// static sounds and streams. Each applier is called with the API lock held
// (or a stream's state lock) and takes the DirectSound lock around its call.
#pragma once

#include <cstdint>

#include "vynout.h"

struct vyn_instance;
struct vyn_object;

// Fills the octave and level tables of a new instance.
void build_tables(vyn_instance *inst);

vyn_hresult apply_volume(vyn_instance *inst, vyn_object *object, int32_t volume);
vyn_hresult apply_pan(vyn_instance *inst, vyn_object *object, int32_t pan);
vyn_hresult apply_pitch(vyn_instance *inst, vyn_object *object, int32_t pitch);
// Moves the play cursor to position/0x4000 of the object's frames (sound.cpp).
vyn_hresult apply_position(vyn_instance *inst, vyn_object *object, uint32_t position);
