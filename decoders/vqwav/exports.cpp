// The plug-in's identity.
#include "instance.h"

namespace {
// A static string, so the pointer qv_credit returns stays valid.
const char *const credit_text = "RIFF Wave decoder for VYNOUT V0.47+3 (PCM, IEEE float and "
                                "compressed formats through the codec layer)";
// The contract number that qv_version reports.
constexpr uint32_t contract_version = 0x2800;
}  // namespace

uint32_t VYN_STDCALL qv_version(void) { return contract_version; }

const char *VYN_STDCALL qv_credit(void) { return credit_text; }
