// A decoder plug-in loaded for the length of one library call: loaded (and its
// version checked) on construction, unloaded on destruction.
#pragma once

#include "plugin_loader.h"

class LoadedPlugin {
public:
    LoadedPlugin(const char *plugin, const char *file) : module_(load_plugin(plugin, file)) {}
    ~LoadedPlugin() {
        if (module_ != nullptr) unload_plugin(module_);
    }
    LoadedPlugin(const LoadedPlugin &) = delete;
    LoadedPlugin &operator=(const LoadedPlugin &) = delete;

    bool loaded() const { return module_ != nullptr; }

    // Null when the plug-in does not export the name.
    template <typename Fn>
    Fn function(const char *name) const {
        return plugin_function<Fn>(module_, name);
    }

private:
    platform::Module module_;
};
