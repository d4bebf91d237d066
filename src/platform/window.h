// The one kind of window this program has: a top-level window hosting the
// system web view. Created and owned by the Shell; never destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/portable/graphics_mode.h"
#include "platform/portable/window_place.h"

namespace tamri {

inline constexpr const char* kNoShownPage = "there is no page to reload";

struct WindowSpec {
    std::string label;
    std::string title;
    int width = 0;  // inner size, logical pixels
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool visible = true;
    std::string url;  // first page
    // Page zoom, 1.0 the normal size; kept from page to page.
    double zoom = 1.0;
    // Told each new level the user zooms to, on the UI thread.
    std::function<void(double)> on_zoom_changed;
    // Where the window was last left, as saved: the window fits it to the
    // monitors connected now, or takes the default place (width x height at
    // the system's position) when it no longer fits. None: the default.
    std::optional<WindowPlace> place;
    // Told where the window is once it has stopped moving for a moment, and
    // at once when it is hidden or the program ends. UI thread.
    std::function<void(const WindowPlace&)> on_place_changed;
    // Told when the user clicks one of the page's notifications, which
    // brings the window back. UI thread.
    std::function<void()> on_notification_clicked;
    // Safe: the web view paints without GPU paths.
    GraphicsMode graphics = GraphicsMode::kDefault;
    // The application data folder, where the user's "Allow" for the page's
    // microphone and camera is kept. None: answers hold for the run only.
    std::optional<std::string> data_dir;
};

// Asked on the UI thread about a navigation the shell started whose request
// may have reached its server when the web view lost it (its process ended
// under it), with its address. True: the application takes it up, as some
// addresses work only once (the engine's entry with its token), and the
// window shows what it shows after any such end; false: the window asks
// for it again.
using LostNavigationHandler = std::function<bool(const std::string& url)>;

struct InnerSize {
    int width = 0;
    int height = 0;
};

class Window {
  public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;

    // UI thread only.
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> set_focus() = 0;
    virtual std::string title() const = 0;
    virtual bool is_visible() const = 0;
    virtual InnerSize inner_size() const = 0;

    // When the window shows the web view's error page (or nothing, after its
    // page's process ended) instead of a page, loads the address the shell
    // last sent it to again; otherwise does nothing.
    virtual Result<void> leave_error_page() = 0;

    // Loads again the page that was shown when the web view's content
    // process last ended unasked (our page with "Reload" asks for this).
    // Fails (kNoShownPage) when no such end has left a page to go back to.
    virtual Result<void> reload_shown_page() = 0;

    // Any thread: posted to the UI thread, not waited for.
    virtual Result<void> navigate(std::string url) = 0;
    virtual Result<void> eval_script(std::string script) = 0;
    // Like navigate, but the page shown now ends at once, scripts and all,
    // so it sends nothing more while the next one loads. A web view that
    // cannot end a page leaves it by navigating.
    virtual Result<void> replace_page(std::string url) { return navigate(std::move(url)); }

    // UI thread. Where none is set, a lost navigation of the shell's is
    // asked for again.
    virtual void set_lost_navigation_handler(LostNavigationHandler handler) { (void)handler; }

    // UI thread. The engine's port from now on (none while no engine runs):
    // the pages' requests to every other listener on this machine are
    // refused before they are sent, and only the engine's origin starts
    // downloads. A back end that must prepare for a new port holds the
    // shell's own loads until it has.
    virtual void set_engine_port(std::optional<std::uint16_t> port) = 0;

    // UI thread. Makes the window's content now where making it takes long
    // and the back end would otherwise make it later: the setup sequence
    // calls this once the engine is launched, so the two start side by side.
    virtual void start_content() {}
};

// What the window's web view is about to load, as its back end knows it.
struct NavigationRequest {
    std::string url;
    // Started by the user: a click, a key, a form sent, or a page's script
    // answering one of these; never a script or a frame on its own.
    bool user_initiated = false;
    // The window's own page moves. False for a frame inside the page, and
    // where the back end cannot tell yet: it then asks again for the main
    // frame once it can, before the new page is shown.
    bool main_frame = true;
    // The shell itself sent the window there (its first page, navigate,
    // replace_page, a reload after the page's process ended); never the
    // page, the user or the window's history.
    bool by_shell = false;
};

// Asked on the UI thread before a frame of the window's web view moves to
// another document, and for every request for a new window, which is judged
// as a navigation of this window (there is never a second one): true lets it
// go ahead, false cancels it.
using NavigationHandler = std::function<bool(const NavigationRequest&)>;
// A message that a page sent through the command bridge, with the address of
// the document that sent it: the main frame's committed document, never a
// navigation's target; empty when no page of a known address can be told as
// the sender. Returns the reply for the page. UI thread.
using PageMessageHandler =
    std::function<std::string(const std::string& page_url, const std::string& message)>;
// A request to close the window (title-bar button). The window stays unless
// the handler destroys it, which ours never does.
using CloseHandler = std::function<void(Window&)>;

}  // namespace tamri
