// The shell's window on Windows, chosen when a program is linked.
//
// shell_win.cpp (the event loop, posting, exit) never names a window kind.
// It calls prepare_main_window_runtime() below, and each program links
// exactly one file that defines it:
//   - webview/webview_window_win.cpp: the shipping window, a top-level window
//     that hosts the system web view (tamri-desktop.exe). It is built into
//     the library tamri_webview (cmake/webview2.cmake), never into
//     tamri_platform, since it needs the web view SDK;
//   - a test build's window: a plain top-level window without web content,
//     for a system that has no web view runtime, whose runtime has nothing
//     to check.
// shell_win.cpp (make_system_shell) is in tamri_platform, so a program links
// tamri_platform and exactly one of these.
// Both build on TopLevelWindow (top_level_window_win.h), which holds all that
// is plain Win32 (size, minimum size, DPI, icon, close, show and hide), so a
// test build runs that code for real.
//
// Threads: everything here is called on the UI thread, after COM has been
// initialised there (single-threaded apartment). A window's navigate() and
// eval_script() may be called from any thread; post_to_ui (ui_thread_win.h)
// brings them onto the UI thread.
#pragma once

#include <memory>

#include "base/result.h"
#include "platform/window.h"

namespace tamri::win {

struct WindowHandlers {
    NavigationHandler on_navigate;       // before every navigation, UI thread
    CloseHandler on_close;               // title-bar close; the window stays
    PageMessageHandler on_page_message;  // command bridge messages of pages
};

// What the windows' content needs of the system, for the life of the shell.
// The shell releases its windows first, then this, then COM.
class MainWindowRuntime {
  public:
    virtual ~MainWindowRuntime() = default;

    // A new top-level window as `spec` describes it, loading spec.url. The
    // window exists when this returns; its content may come later, and the
    // requests made meanwhile wait for it. It is never destroyed while the
    // process runs: closing it calls on_close.
    virtual Result<std::unique_ptr<Window>> make_window(const WindowSpec& spec,
                                                        WindowHandlers handlers) = 0;

    // The windows' content from now on without GPU paths, made anew in this
    // process: true once under way (or where the content uses no GPU).
    virtual bool switch_to_safe_graphics() = 0;
};

// Called once by make_system_shell, before the event loop and so before the
// setup sequence launches the engine. It checks at once what can be told at
// once: a build whose window cannot work on this system (the web view
// runtime is missing) tells the user so itself and fails, and the shell ends
// on the fatal start path. Whatever is slow it starts without waiting for it.
Result<std::unique_ptr<MainWindowRuntime>> prepare_main_window_runtime(GraphicsMode graphics);

}  // namespace tamri::win
