/*
 * Returns a view of the embedded icon bytes without copying them.
 */
#include "config/icon.h"

namespace tamri {

namespace embedded {
extern const std::span<const unsigned char> app_icon_256_png;
}

std::span<const unsigned char> app_icon_png() {
    return embedded::app_icon_256_png;
}

}  // namespace tamri
