#include "platform/windows/dpi_awareness_win.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace tamri::win {
namespace {

// Per-monitor awareness is what v2 reports too (v2 differs in how the
// system scales dialogs and non-client areas, which no call reads back).
TEST(DpiAwareness, IsPerMonitorAndASecondCallKeepsIt) {
    use_per_monitor_dpi_awareness();
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);
    use_per_monitor_dpi_awareness();
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);
}

}  // namespace
}  // namespace tamri::win
