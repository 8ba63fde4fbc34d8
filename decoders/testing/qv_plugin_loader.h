// A built decoder plug-in's qv_ functions, loaded by path as the library
// loads a plug-in, for plug-in tests and benchmarks.
#pragma once

#include "qv_plugin.h"

struct QvPlugin {
    qv_version_fn version;
    qv_credit_fn credit;
    qv_open_fn open;
    qv_close_fn close;
    qv_decode_fn decode;
    qv_isend_fn isend;
    qv_getpos_fn getpos;
    qv_setpos_fn setpos;
    qv_setend_fn setend;
    qv_setloop_fn setloop;
    qv_enumpcmtext_fn enumpcmtext;
};

enum class QvExports {
    every_one_required,  // a plug-in without one of them ends the program
    absent_ones_null,    // for a plug-in that leaves some out
};

// Loads the plug-in at path (never unloaded). One that cannot be loaded, or
// that lacks a required export, ends the program with a message on stderr.
QvPlugin load_qv_plugin(const char *path, QvExports exports);
