// Window handles for the cooperative level. There is no window system here:
// no window is in the foreground, and the desktop is one fixed handle.
#include "dsound.h"

namespace platform {

void *GetForegroundWindow() { return nullptr; }

void *GetDesktopWindow() {
    static char desktop;
    return &desktop;
}

}  // namespace platform
