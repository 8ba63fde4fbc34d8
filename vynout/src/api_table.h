#pragma once

#include "vynout.h"

// Writes the 66 entry points in their fixed order.
void fill_api_table(vyn_api *api);
