/*
 * Opens a plug-in with dlopen and resolves each qv_ export into a QvPlugin through Binder. Binder
 * aborts on a missing symbol only when every export is required, and otherwise leaves that entry
 * null. The module is never closed, so the pointers stay valid for the life of the program.
 */
#include "qv_plugin_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Binder {
    const char *path;
    void *module;
    QvExports exports;

    template <typename Fn>
    void operator()(const char *name, Fn *fn) const {
        *fn = reinterpret_cast<Fn>(dlsym(module, name));
        if (*fn == nullptr && exports == QvExports::every_one_required) {
            std::fprintf(stderr, "%s: no %s\n", path, name);
            std::abort();
        }
    }
};

}  // namespace

QvPlugin load_qv_plugin(const char *path, QvExports exports) {
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather than
    // at a first call.
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::abort();
    }
    const Binder bind{path, module, exports};
    // Value-initialised, so an export left unbound stays null.
    QvPlugin plugin{};
    bind("qv_version", &plugin.version);
    bind("qv_credit", &plugin.credit);
    bind("qv_open", &plugin.open);
    bind("qv_close", &plugin.close);
    bind("qv_decode", &plugin.decode);
    bind("qv_isend", &plugin.isend);
    bind("qv_getpos", &plugin.getpos);
    bind("qv_setpos", &plugin.setpos);
    bind("qv_setend", &plugin.setend);
    bind("qv_setloop", &plugin.setloop);
    bind("qv_enumpcmtext", &plugin.enumpcmtext);
    return plugin;
}
