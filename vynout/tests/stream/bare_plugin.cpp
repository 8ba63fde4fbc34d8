// A plug-in that exports only its version and a credit function that has no
// text: every optional query function is missing.
#define QV_PLUGIN_EXPORTS
#include "qv_plugin.h"

extern "C" {
uint32_t VYN_STDCALL qv_version(void) { return 0x2800u; }
const char *VYN_STDCALL qv_credit(void) { return nullptr; }
}
