// DPI awareness of the process, set before its first window.
#pragma once

namespace tamri::win {

// Per-monitor (v2) awareness where the system has it, else the best older
// form. Without it Windows draws the window at 96 DPI and stretches the
// bitmap on a scaled display, so the web view's text blurs. A manifest cannot
// ask for v2 with fallbacks, hence the call at run time; it must come before
// the first window is made, and a later call changes nothing.
void use_per_monitor_dpi_awareness();

}  // namespace tamri::win
