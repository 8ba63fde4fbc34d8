// Loading decoder plug-ins under the version rule.
#pragma once

#include <cstdint>

#include "qv_plugin.h"
#include "system/module.h"

// Accepts a contract version whose top byte is 0 and whose low 24 bits are at
// most the library's own version.
bool plugin_version_ok(uint32_t version);

// Loads the plug-in and checks its version; null when refused. The media file
// path only has to be present (null refuses); the credit query passes the
// plug-in path for it.
platform::Module load_plugin(const char *plugin, const char *file);
void unload_plugin(platform::Module module);

// Looks up one plug-in function as its typed pointer.
template <typename Fn>
Fn plugin_function(platform::Module module, const char *name) {
    return reinterpret_cast<Fn>(platform::module_symbol(module, name));
}
