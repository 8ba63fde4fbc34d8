/*
 * Loads a plug-in module and keeps it only when its qv_version export passes the version rule;
 * otherwise the module is freed at once, so callers get either a checked module or null.
 */
#include "plugin_loader.h"

#include "qv_plugin.h"
#include "vynout.h"

bool plugin_version_ok(uint32_t version) {
    // Example: 0x01000000 is refused by its top byte, while any value with a zero top byte up to
    // VYN_VERSION passes.
    return (version & 0xFF000000u) == 0 && (version & 0xFFFFFFu) <= VYN_VERSION;
}

platform::Module load_plugin(const char *plugin, const char *file) {
    if (plugin == nullptr || file == nullptr) return nullptr;
    platform::Module module = platform::module_load(plugin);
    if (module == nullptr) return nullptr;
    auto version = plugin_function<qv_version_fn>(module, "qv_version");
    // A plug-in that does not export qv_version is refused the same way as a bad version.
    if (version == nullptr || !plugin_version_ok(version())) {
        platform::module_free(module);
        return nullptr;
    }
    return module;
}

void unload_plugin(platform::Module module) { platform::module_free(module); }
