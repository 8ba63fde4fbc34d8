// The library's default client callbacks and the service block it hands to
// decoder plug-ins.
#pragma once

#include "vynout.h"

// The nine defaults over the C runtime's heap and POSIX file functions.
extern const vyn_utl kDefaultCallbacks;

// Applies the default rule to a client's record: a missing alloc or free
// replaces both, a missing file callback replaces all seven.
vyn_utl resolve_callbacks(const vyn_utl &given);

// Fills a service block whose entries forward to the owning instance's callbacks.
void fill_fileio(qv_fileio *io);
