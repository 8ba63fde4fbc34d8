// Level tables; built with the sound output layer.
#include "levels.h"

#include "instance.h"

void build_tables(vyn_instance *) {}
