// Moving a running shell to the safe graphics mode: by itself, when the web
// view's graphics look broken soon after a start, or on the user's request.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamri {

class App;

enum class GraphicsSwitch {
    // The shell's own: at most once per program version, so a driver that
    // breaks the safe mode too never makes it switch at every start.
    by_itself,
    // The user's (our page's button, a second start with --safe-graphics).
    on_request,
};

// Keeps the safe mode, says why in the log and makes the web views anew
// without GPU paths: in this process where the platform can, otherwise by
// ending the run so that the program starts again. False, with nothing
// done, when the shell paints without the GPU already, is ending, or (by
// itself) has switched once in this version. UI thread.
bool switch_to_safe_graphics(App& app, std::string_view why, GraphicsSwitch how);

// The arguments (the program path left out) of the start that takes over
// from this one: the same, but without the graphics arguments, which would
// ask for the mode anew or clear the kept one, and hidden exactly when the
// window is hidden now.
std::vector<std::string> start_again_arguments(const std::vector<std::string>& arguments,
                                               bool window_hidden);

}  // namespace tamri
