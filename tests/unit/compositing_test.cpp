#include "platform/portable/compositing.h"

#include <gtest/gtest.h>

namespace tamri {
namespace {

TEST(Compositing, OffOnlyWhereTheDriverRendersInSoftware) {
    struct Case {
        const char* driver;
        Compositing expected;
    };
    const Case cases[] = {
        // No GPU device: llvmpipe or softpipe (virtual displays, remote desktops).
        {"swrast", Compositing::kOff},
        // A display device that cannot render (virtual machines without 3D).
        {"kms_swrast", Compositing::kOff},
        // Real GPUs, and a virtual machine's GPU that renders on the host's.
        {"iris", Compositing::kDefault},
        {"i965", Compositing::kDefault},
        {"radeonsi", Compositing::kDefault},
        {"nouveau", Compositing::kDefault},
        {"virtio_gpu", Compositing::kDefault},
        {"vmwgfx", Compositing::kDefault},
        // Nothing could be told: the web view decides.
        {"", Compositing::kDefault},
        // Names are whole names, not parts of one.
        {"swrast2", Compositing::kDefault},
        {"SWRAST", Compositing::kDefault},
        {"kms", Compositing::kDefault},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_compositing(GraphicsFacts{c.driver}), c.expected)
            << '"' << c.driver << '"';
}

}  // namespace
}  // namespace tamri
