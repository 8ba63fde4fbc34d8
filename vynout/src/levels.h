// Volume, pan and pitch: the instance's tables and the appliers.
#pragma once

#include <cstdint>

struct vyn_instance;

// Fills the octave and level tables of a new instance.
void build_tables(vyn_instance *inst);
