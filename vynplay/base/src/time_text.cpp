#include "time_text.h"

#include <cmath>
#include <cstdio>

namespace vynplay {

std::string PlayTimeText(uint32_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%u:%.2u.%.2u", milliseconds / 60000,
                  milliseconds / 1000 % 60, milliseconds / 10 % 100);
    return text;
}

std::string PositionText(float seconds) {
    // Positions come from the library as floats; anything that is not a
    // plausible time shows as 0 rather than overflowing the conversions.
    const double s = std::isfinite(seconds) && seconds > 0 && seconds < 1e9 ? seconds : 0.0;
    char text[48];
    std::snprintf(text, sizeof text, "%d:%.2d.%.2d", static_cast<int>(s / 60),
                  static_cast<int>(std::fmod(s, 60.0)), static_cast<int>(std::fmod(s * 100, 100.0)));
    return text;
}

std::string BufferText(int32_t position) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d%d", position / 100 % 10, position / 10 % 10,
                  position % 10);
    return text;
}

}  // namespace vynplay
