/* A decoder plug-in built against the installed contract header alone
 * (vynout::headers): it offers only its version and credit, which is all
 * that the library's credit query loads it for. */
#define QV_PLUGIN_EXPORTS
#include "qv_plugin.h"

uint32_t VYN_STDCALL qv_version(void) { return 0x2800; }

const char *VYN_STDCALL qv_credit(void) { return "client plug-in"; }
