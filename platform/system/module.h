// Loading shared modules (plug-ins) by name, as the Windows loader would:
// a bare name is looked for in the program's folder first, then on the
// system's search path, and a ".dll" name falls back to ".so".
#pragma once

namespace platform {

using Module = void *;

// Null when the module cannot be loaded.
Module module_load(const char *name);
// Null when the module has no such symbol.
void *module_symbol(Module module, const char *name);
void module_free(Module module);

}  // namespace platform
