/*
 * Resolves a module name to a dlopen handle: the given name and, for ".dll", a ".so" variant are
 * looked for as files, in the program's folder when the name has no '/', and a bare name then goes
 * to dlopen's own search.
 */
#include "system/module.h"

#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "system/paths.h"

namespace platform {
namespace {

bool file_exists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Case-insensitive, so "x.DLL" matches as well.
bool ends_with_dll(const std::string &name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".dll") == 0;
}

// RTLD_NOW resolves every symbol at load, so a missing one fails here.
Module open_path(const std::string &path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

}  // namespace

Module module_load(const char *name) {
    if (name == nullptr || *name == '\0') return nullptr;
    const std::string given = name;
    // The name as given first; a ".dll" name that does not exist as given is
    // tried with the platform's suffix in its place.
    std::vector<std::string> candidates{given};
    if (ends_with_dll(given)) candidates.push_back(given.substr(0, given.size() - 4) + ".so");

    const bool bare = given.find('/') == std::string::npos;
    for (const auto &candidate : candidates) {
        const std::string path = bare ? program_folder() + "/" + candidate : candidate;
        // The first candidate that exists is the answer even when dlopen fails on it; no later
        // candidate is tried.
        if (file_exists(path)) return open_path(path);
    }
    // A name with a '/' that is not a file fails without asking dlopen.
    if (!bare) return nullptr;
    for (const auto &candidate : candidates) {
        if (Module module = open_path(candidate)) return module;
    }
    return nullptr;
}

void *module_symbol(Module module, const char *name) {
    if (module == nullptr || name == nullptr) return nullptr;
    return dlsym(module, name);
}

void module_free(Module module) {
    if (module != nullptr) dlclose(module);
}

}  // namespace platform
