#include "platform/portable/compositing.h"

#include <array>
#include <string_view>

namespace tamri {

Compositing choose_compositing(const GraphicsFacts& facts) {
    // Mesa's software drivers: "swrast" (llvmpipe or softpipe, no GPU device
    // at all) and "kms_swrast" (a display device that cannot render, as in
    // virtual machines without 3D). Anything else, or nothing known, is left
    // to the web view.
    constexpr std::array<std::string_view, 2> kSoftware = {"swrast", "kms_swrast"};
    for (std::string_view name : kSoftware)
        if (facts.driver == name) return Compositing::kOff;
    return Compositing::kDefault;
}

}  // namespace tamri
