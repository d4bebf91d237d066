// Whether the web view composites its pages on the GPU. Where the only
// OpenGL is a software renderer (virtual machines, remote desktops, virtual
// displays), compositing through it costs start-up time, memory and a core
// for an animation, for pixels the plain painter draws just as well.
#pragma once

#include <string>

namespace tamri {

// What could be told cheaply about the OpenGL of the display the window
// goes to. An empty field was not found out.
struct GraphicsFacts {
    std::string driver;  // the driver's own short name, e.g. "iris", "radeonsi", "swrast"
};

enum class Compositing {
    kDefault,  // the web view decides, as it does on a real GPU
    kOff,      // the page is painted without OpenGL
};

Compositing choose_compositing(const GraphicsFacts& facts);

}  // namespace tamri
