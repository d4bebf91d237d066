// The desktop shell on Linux: GTK main loop, GtkWindow + WebKitWebView, and
// the shell's own pages served through a URI scheme of our own.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "config/icon.h"
#include "config/identity.h"
#include "config/pages.h"
#include "platform/linux/color_scheme_gtk.h"
#include "platform/linux/context_menu_gtk.h"
#include "platform/linux/download_folders_linux.h"
#include "platform/linux/downloads_gtk.h"
#include "platform/linux/drop_guard_gtk.h"
#include "platform/linux/find_bar_gtk.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/graphics_facts_gtk.h"
#include "platform/linux/graphics_watch_gtk.h"
#include "platform/linux/local_listener_filter_gtk.h"
#include "platform/linux/media_permission_gtk.h"
#include "platform/linux/page_notifications_gtk.h"
#include "platform/linux/print_gtk.h"
#include "platform/linux/script_dialogs_gtk.h"
#include "platform/linux/spelling_gtk.h"
#include "platform/linux/ui_thread_gtk.h"
#include "platform/linux/window_place_gtk.h"
#include "platform/linux/zoom_wheel_gtk.h"
#include "platform/page_host.h"
#include "platform/portable/content_process_recovery.h"
#include "platform/portable/local_listeners.h"
#include "platform/portable/shell_navigations.h"
#include "platform/portable/zoom.h"
#include "platform/private_files.h"
#include "platform/shell.h"

namespace tamri {
namespace {

GObjectPtr<GdkPixbuf> icon_pixbuf() {
    std::span<const unsigned char> png = app_icon_png();
    GObjectPtr<GInputStream> stream(
        g_memory_input_stream_new_from_data(png.data(), png.size(), nullptr));
    return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr));
}

// The splash page's background on the window and behind every page, so the
// moment before the first paint is not a light flash (the theme's window
// colour, then the web view's white) ahead of the dark splash page.
void use_splash_background(WebKitWebView* view) {
    const GdkRGBA color{kSplashBackground.red / 255.0, kSplashBackground.green / 255.0,
                        kSplashBackground.blue / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &color);
}
void use_splash_background(GtkWindow* window) {
    char rule[48];
    std::snprintf(rule, sizeof rule, "window { background-color: #%02x%02x%02x; }",
                  kSplashBackground.red, kSplashBackground.green, kSplashBackground.blue);
    GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(), rule, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                   GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Serves the embedded pages by the same rule as every other back end, on
// the address as the web view parsed it: another spelling of a page's
// address (an escaped letter, a port) is not found, so it can never show a
// page of ours that the navigation policy and the command bridge would not
// know as one.
void serve_page(WebKitURISchemeRequest* request, gpointer) {
    const PageAnswer answer = answer_page_request(webkit_uri_scheme_request_get_uri(request));
    if (answer.status != 200) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GObjectPtr<GInputStream> stream(
        g_memory_input_stream_new_from_data(answer.content.data(), answer.content.size(), nullptr));
    std::string mime(answer.mime_type);  // a bare type: the pages declare their charset
    webkit_uri_scheme_request_finish(request, stream.get(),
                                     static_cast<gint64>(answer.content.size()), mime.c_str());
}

class GtkShellWindow final : public Window {
  public:
    // The window itself, at once; its web view comes with create_view().
    GtkShellWindow(const WindowSpec& spec, std::function<Compositing()> compositing,
                   NavigationHandler on_navigate, CloseHandler on_close,
                   PageMessageHandler on_page_message)
        : label_(spec.label),
          on_navigate_(std::move(on_navigate)),
          on_close_(std::move(on_close)),
          on_page_message_(std::move(on_page_message)),
          on_zoom_changed_(spec.on_zoom_changed),
          on_notification_clicked_(spec.on_notification_clicked),
          compositing_(std::move(compositing)),
          min_width_(spec.min_width),
          min_height_(spec.min_height),
          zoom_(spec.zoom),
          first_url_(spec.url),
          graphics_(spec.graphics),
          data_dir_(spec.data_dir) {
        window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(window_, spec.title.c_str());
        gtk_window_set_default_size(window_, spec.width, spec.height);
        place_.emplace(window_, spec);
        if (auto icon = icon_pixbuf()) gtk_window_set_icon(window_, icon.get());
        use_splash_background(window_);
        graphics_watch_.emplace(window_, graphics_, spec.on_graphics_fault);
        g_signal_connect(window_, "delete-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                             auto* w = static_cast<GtkShellWindow*>(self);
                             if (w->on_close_) w->on_close_(*w);
                             return TRUE;  // never destroyed
                         }),
                         this);
        if (spec.visible) gtk_widget_show(GTK_WIDGET(window_));
    }

    // The web view and its first page. Making it (the renderer's choice, the
    // web context, its processes) is the slow part of a start, so it waits
    // until the setup sequence has launched the engine, which then starts
    // side by side with it; anything that needs it earlier makes it then.
    void start_content() override { create_view(); }

    // Once.
    void create_view() {
        if (view_) return;
        content_ = GObjectPtr<WebKitUserContentManager>(page_environment());
        filter_.emplace(content_.get());
        keep_to_engine();
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content_.get()));
        // Asked first in any mode: it also makes the web context that serves
        // our pages.
        const Compositing compositing = compositing_();
        if (graphics_ == GraphicsMode::kSafe || compositing == Compositing::kOff)
            webkit_settings_set_hardware_acceleration_policy(
                webkit_web_view_get_settings(view_), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        // The minimum applies to the content, which is the window's inner size.
        gtk_widget_set_size_request(GTK_WIDGET(view_), min_width_, min_height_);
        use_splash_background(view_);
        find_bar_.emplace(window_, view_);
        drop_guard_.emplace(view_);
        printing_.emplace(window_, view_);
        webkit_web_view_set_zoom_level(view_, zoom_);
        // Ahead of the web view, which would otherwise take the keys and the
        // wheel for the page.
        g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkShellWindow::zoom_key), this);
        g_signal_connect(view_, "scroll-event", G_CALLBACK(&GtkShellWindow::zoom_wheel), this);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShellWindow::decide_policy), this);
        g_signal_connect(view_, "context-menu", G_CALLBACK(&GtkShellWindow::context_menu), this);
        // The web view's own handling puts the window into full screen and out.
        g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                             static_cast<GtkShellWindow*>(self)->full_screen_ = true;
                             return FALSE;
                         }),
                         this);
        g_signal_connect(view_, "leave-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                             static_cast<GtkShellWindow*>(self)->full_screen_ = false;
                             return FALSE;
                         }),
                         this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkShellWindow::load_changed), this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(&GtkShellWindow::load_failed), this);
        g_signal_connect(view_, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self) {
                             // Ended by the shell, which loads the next page itself.
                             if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                             static_cast<GtkShellWindow*>(self)->content_process_ended();
                         }),
                         this);
        // window.open asks for a window without a new-window decision first.
        g_signal_connect(view_, "create",
                         G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action,
                                        gpointer self) -> GtkWidget* {
                             static_cast<GtkShellWindow*>(self)->new_window_request(action);
                             return nullptr;
                         }),
                         this);
        show_script_dialogs(view_, window_);
        save_downloads(
            view_, window_, [this] { return committed_uri_; }, [this] { return engine_port_; });
        notifications_.emplace(
            view_, [this] { return committed_uri_; }, [this] { return engine_port_; },
            [this] {
                if (on_notification_clicked_) on_notification_clicked_();
            });
        media_.emplace(
            view_, window_, [this] { return committed_uri_; }, [this] { return engine_port_; },
            data_dir_);

        gtk_widget_show(GTK_WIDGET(view_));
        load(first_url_);
    }

    const std::string& label() const override { return label_; }

    // The program ends: where the window is now is kept, and what the page
    // still waits for is refused.
    void keep_place() {
        place_->flush();
        if (media_) media_->program_ends();
    }

    Result<void> show() override {
        place_->put_back();
        gtk_widget_show(GTK_WIDGET(window_));
        return {};
    }
    Result<void> hide() override {
        place_->flush();
        // Full screen is the page's for as long as it is shown: hidden, the
        // window comes back as it was before.
        if (full_screen_) {
            gtk_window_unfullscreen(window_);
            webkit_web_view_evaluate_javascript(view_, "document.exitFullscreen()", -1, nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        }
        gtk_widget_hide(GTK_WIDGET(window_));
        return {};
    }
    Result<void> unminimize() override {
        gtk_window_deiconify(window_);
        return {};
    }
    Result<void> set_focus() override {
        gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
        return {};
    }
    std::string title() const override {
        const char* t = gtk_window_get_title(window_);
        return t ? t : "";
    }
    bool is_visible() const override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
    InnerSize inner_size() const override {
        int w = 0, h = 0;
        gtk_window_get_size(window_, &w, &h);
        return {w, h};
    }

    Result<void> navigate(std::string url) override {
        post_to_ui([this, url = std::move(url)] {
            create_view();
            load(url);
        });
        return {};
    }

    Result<void> replace_page(std::string url) override {
        post_to_ui([this, url = std::move(url)] {
            create_view();
            // The page's process ends here, and with it every request the
            // page would still have made; the next page gets a new one.
            webkit_web_view_terminate_web_process(view_);
            load(url);
        });
        return {};
    }

    Result<void> leave_error_page() override {
        create_view();
        if (stranded_ && !shell_uri_.empty()) load_asked(shell_uri_);
        return {};
    }

    Result<void> reload_shown_page() override {
        if (shown_uri_.empty()) return fail(kNoShownPage);
        create_view();
        load_asked(shown_uri_);
        return {};
    }

    void splash_painted() override { graphics_watch_->splash_painted(); }

    void set_lost_navigation_handler(LostNavigationHandler handler) override {
        on_lost_navigation_ = std::move(handler);
    }

    void set_engine_port(std::optional<std::uint16_t> port) override {
        engine_port_ = port;
        if (filter_) keep_to_engine();
        if (notifications_) notifications_->engine_port_changed();
    }

    Result<void> eval_script(std::string script) override {
        post_to_ui([this, script = std::move(script)] {
            create_view();
            // A script for a page that is still loading would be lost: keep
            // it until the load has finished.
            if (webkit_web_view_is_loading(view_)) {
                pending_scripts_.push_back(script);
            } else {
                run_script(script);
            }
        });
        return {};
    }

  private:
    // The page's process ended unasked: the page that was shown loads again
    // in a new one, or, when that keeps happening, our page offers "Reload".
    void content_process_ended() {
        graphics_watch_->process_failed();
        // The shell's own load that had not started yet went with the
        // process, and reached nobody: it is made again, though the end
        // still counts.
        const std::optional<std::string> waiting = shell_navigations_.newest_waiting();
        const std::optional<std::string> lost = shell_navigations_.under_way();
        shell_navigations_.clear();
        // An end while our page with "Reload" is shown keeps the page that
        // page leads back to.
        if (!committed_uri_.empty() && committed_uri_ != recovery_page_url())
            shown_uri_ = committed_uri_;
        else if (shown_uri_.empty())
            shown_uri_ = shell_uri_;
        // The view shows nothing until something loads again.
        stranded_ = true;
        committed_uri_.clear();
        const ContentProcessAction action =
            recovery_.on_process_ended(ContentProcessRecovery::Clock::now());
        if (waiting) {
            load_asked(*waiting);
            return;
        }
        const bool reload = action == ContentProcessAction::reload_page;
        // The shell's own load under way may have reached its server: it
        // goes on, unless the application takes it up (the engine's entry,
        // whose token may be spent).
        if (lost && !(on_lost_navigation_ && on_lost_navigation_(*lost))) {
            load_asked(reload ? *lost : recovery_page_url());
        } else if (reload && !shown_uri_.empty()) {
            load_asked(shown_uri_);
        } else {
            load_asked(recovery_page_url());
        }
    }

    // An address the shell itself sends the window to, remembered as the
    // one to come back to from an error page.
    void load(const std::string& url) {
        shell_uri_ = url;
        load_asked(url);
    }

    // Every load the shell itself starts, told apart from the page's, the
    // user's and the history's. The web view does not say whether a
    // navigation it asks about is the main frame's; a frame that loads
    // exactly an address the shell has just asked for is taken for it. A
    // page that is not ours waits while the filter for a new engine port is
    // made: the old one would refuse the new engine, and none would let the
    // page reach other listeners.
    void load_asked(const std::string& url) {
        if (filter_->pending() && !own_page_at(url)) {
            held_uri_ = url;
            return;
        }
        held_uri_.clear();
        shell_navigations_.asked(url);
        // The page being left goes with its process, as with replace_page.
        if (notifications_ && notifications_->needs_new_process(url))
            webkit_web_view_terminate_web_process(view_);
        webkit_web_view_load_uri(view_, url.c_str());
    }

    void keep_to_engine() {
        filter_->keep_to(engine_port_, [this] {
            if (!held_uri_.empty()) load_asked(std::exchange(held_uri_, std::string()));
        });
    }
    bool asked(const char* uri) const { return uri && shell_navigations_.is_asked(uri); }
    // The main frame's response: the shell's when its own load is under way
    // there and was not sent elsewhere. Under way until it commits or fails.
    bool under_way(const char* uri) const {
        const auto& shells = shell_navigations_.under_way();
        return uri && shells && same_address(*shells, uri);
    }

    void run_script(const std::string& script) {
        webkit_web_view_evaluate_javascript(view_, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }

    static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
        auto* w = static_cast<GtkShellWindow*>(self);
        if (event == WEBKIT_LOAD_COMMITTED) {
            // The shell's load was answered: what the window shows now is
            // the page to come back to.
            w->shell_navigations_.finished();
            const char* uri = webkit_web_view_get_uri(view);
            // The web view's error page comes in under the failed address; it
            // is nobody's page.
            w->stranded_ = uri && !w->failed_uri_.empty() && w->failed_uri_ == uri;
            w->failed_uri_.clear();
            w->committed_uri_ = uri && !w->stranded_ ? uri : "";
            w->graphics_watch_->committed(w->committed_uri_);
            if (w->media_) w->media_->page_committed();
            return;
        }
        if (event != WEBKIT_LOAD_FINISHED) return;
        w->graphics_watch_->finished(w->committed_uri_);
        std::deque<std::string> scripts = std::move(w->pending_scripts_);
        w->pending_scripts_.clear();
        for (const std::string& s : scripts) w->run_script(s);
    }

    // A main-frame load that failed. A scheme the web view cannot show keeps
    // the current page and goes to the system's handler for it; other
    // failures get the web view's error page, which the window leaves again
    // when it is shown from the tray or by a second start.
    static gboolean load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                gpointer self) {
        auto* w = static_cast<GtkShellWindow*>(self);
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            g_error_matches(error, WEBKIT_POLICY_ERROR,
                            WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
            // Also the load the shell's own one replaces, which may be told
            // after the shell's has started.
            if (w->under_way(uri)) w->shell_navigations_.finished();
            return FALSE;  // stopped or taken elsewhere: the page stays, nothing is shown
        }
        w->shell_navigations_.finished();
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) ||
            g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI)) {
            // Another program starts only for what the user asked for, never
            // for a page that sends itself there.
            if (w->take_user_uri(uri) && w->allowed(uri, true, true)) open_with_scheme_handler(uri);
            return TRUE;
        }
        w->failed_uri_ = uri ? uri : "";
        return FALSE;
    }

    static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer self) {
        auto* w = static_cast<GtkShellWindow*>(self);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response))
                return FALSE;
            const char* uri =
                webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
            if (w->allowed(uri, w->take_user_uri(uri), true, w->under_way(uri)))
                return FALSE;  // the web view's own handling
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }

        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            w->new_window_request(action);
            return TRUE;
        }
        const bool by_user = webkit_navigation_action_is_user_gesture(action);
        if (!by_user && w->drop_guard_ && w->drop_guard_->is_drop_load(uri)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;  // a drop the page did not take: nothing comes of it
        }
        w->note_user(uri, by_user);
        const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
        const bool by_shell = !by_user && kind != WEBKIT_NAVIGATION_TYPE_BACK_FORWARD &&
                              kind != WEBKIT_NAVIGATION_TYPE_RELOAD && w->asked(uri);
        // The web view does not say here whether a navigation is the main
        // frame's. A user's click on a link or a form is judged now, before
        // anything is requested, wherever it was: the user asked for it.
        // Everything else (scripts, frames filling in, redirects) is judged
        // now as any frame, so nothing is requested that no frame may load,
        // and again for the main frame when its response arrives, where the
        // main frame's document is told apart, so an embedded frame loads in
        // its frame.
        // A user's navigation to another program on this machine is judged so
        // too: no frame may load it, so judged as a frame's it would never
        // reach the browser the user asked for.
        const bool clicked = by_user && (is_click(action) ||
                                         to_other_local_listener(uri ? uri : "", w->engine_port_));
        if (!w->allowed(uri, by_user, clicked, by_shell)) {
            w->take_user_uri(uri);  // nothing of it follows
            if (by_shell) w->shell_navigations_.refused(uri);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // The web view says the address of a load it starts but not always
        // when it starts it (an address it reports at that moment may still
        // be empty): the shell's load counts as under way from here.
        if (by_shell) w->shell_navigations_.starting(uri);
        if (!clicked) return FALSE;
        webkit_policy_decision_use(decision);
        return TRUE;
    }

    // Never a second window: a new-window request from a user's click is
    // judged as a navigation of this one.
    void new_window_request(WebKitNavigationAction* action) {
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (webkit_navigation_action_is_user_gesture(action) && uri && *uri) open_as_clicked(uri);
    }

    // What a user's click on a link to `uri` would do.
    void open_as_clicked(const std::string& uri) {
        if (allowed(uri.c_str(), true, true)) open_here(uri);
    }

    static gboolean context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                 WebKitHitTestResult* hit, gpointer self) {
        auto* w = static_cast<GtkShellWindow*>(self);
        const bool any = keep_application_entries(
            menu, hit, [w](const std::string& uri) { w->open_as_clicked(uri); });
        return any ? FALSE : TRUE;  // TRUE: no menu at all
    }

    static bool is_click(WebKitNavigationAction* action) {
        switch (webkit_navigation_action_get_navigation_type(action)) {
            case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
                return true;
            default:
                return false;
        }
    }

    bool allowed(const char* uri, bool user_initiated, bool main_frame,
                 bool by_shell = false) const {
        if (!on_navigate_) return true;
        return on_navigate_(
            NavigationRequest{uri ? uri : "", user_initiated, main_frame, by_shell});
    }

    // Whether the user started a navigation is known only when it starts; its
    // response or failure comes later, so its address is remembered until
    // then, and used once. A page's own navigation to the same address drops
    // it: that one is the page's, not the user's.
    void note_user(const char* uri, bool by_user) {
        const std::string target = uri ? uri : "";
        if (by_user) {
            user_uri_ = target;
        } else if (target == user_uri_) {
            user_uri_.clear();
        }
    }
    bool take_user_uri(const char* uri) {
        if (!uri || user_uri_.empty() || user_uri_ != uri) return false;
        user_uri_.clear();
        return true;
    }

    // Where a new-window request the policy kept goes: a page of the
    // shell's or the engine's into this window; a scheme the web view cannot
    // show to its handler; nothing that would only blank the page.
    void open_here(const std::string& uri) {
        GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
        if (!parsed) return;
        std::string scheme = g_uri_get_scheme(parsed);
        g_uri_unref(parsed);
        if (scheme == "http" || scheme == "https" || scheme == kPageScheme) {
            webkit_web_view_load_uri(view_, uri.c_str());
        } else {
            open_with_scheme_handler(uri);
        }
    }

    // The desktop's default program for the address's scheme
    // (x-scheme-handler/<scheme>), if it has one. Schemes the web view shows
    // itself, and local files, are never handed out this way.
    static void open_with_scheme_handler(const std::string& uri) {
        char* raw = g_uri_parse_scheme(uri.c_str());
        if (!raw) return;
        std::string scheme = raw;
        g_free(raw);
        for (const char* own : {"http", "https", "file", "about", "data", "blob", "javascript"})
            if (scheme == own) return;
        if (scheme == kPageScheme) return;
        GObjectPtr<GAppInfo> handler(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
        if (!handler) return;
        GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
        g_app_info_launch_uris(handler.get(), &uris, nullptr, nullptr);
    }

    // Every page of the window gets the page environment at document start,
    // and its bridge messages come to on_page_message_.
    WebKitUserContentManager* page_environment() {
        WebKitUserContentManager* manager = webkit_user_content_manager_new();
        std::span<const unsigned char> js = page_environment_script();
        std::string source(js.begin(), js.end());
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
        std::span<const unsigned char> report = first_paint_report_script();
        source.assign(report.begin(), report.end());
        script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
        const std::string kHandler(kPageMessageHandler);
        webkit_user_content_manager_register_script_message_handler_with_reply(
            manager, kHandler.c_str(), nullptr);
        g_signal_connect(manager, ("script-message-with-reply-received::" + kHandler).c_str(),
                         G_CALLBACK(&GtkShellWindow::page_message), this);
        return manager;
    }

    // The sender is judged by the document the main frame has committed, never
    // by the address the view reports: that one moves to a navigation's
    // target as soon as it starts, while the old document still runs and
    // posts. The web process sends a document's messages before the commit
    // that replaces it, so they arrive here while it is still the committed
    // one. Nothing in the message itself counts.
    static gboolean page_message(WebKitUserContentManager*, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer self) {
        auto* w = static_cast<GtkShellWindow*>(self);
        std::string message;
        if (jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            message = text;
            g_free(text);
        }
        std::string answer = w->on_page_message_ ? w->on_page_message_(w->committed_uri_, message)
                                                 : R"({"error":"no command bridge"})";
        GObjectPtr<JSCValue> result(
            jsc_value_new_string(jsc_value_get_context(value), answer.c_str()));
        webkit_script_message_reply_return_value(reply, result.get());
        return TRUE;
    }

    static gboolean zoom_key(GtkWidget*, GdkEventKey* event, gpointer self) {
        const GdkModifierType mods = GdkModifierType(
            event->state & gtk_accelerator_get_default_mod_mask() & ~GDK_SHIFT_MASK);
        if (mods != GDK_CONTROL_MASK) return FALSE;
        auto* w = static_cast<GtkShellWindow*>(self);
        const double level = webkit_web_view_get_zoom_level(w->view_);
        switch (event->keyval) {
            case GDK_KEY_plus:
            case GDK_KEY_equal:  // plus without Shift on most layouts
            case GDK_KEY_KP_Add:
                w->zoom_to(next_zoom_step(level));
                return TRUE;
            case GDK_KEY_minus:
            case GDK_KEY_KP_Subtract:
                w->zoom_to(previous_zoom_step(level));
                return TRUE;
            case GDK_KEY_0:
            case GDK_KEY_KP_0:
            case GDK_KEY_KP_Insert:  // keypad 0 with Num Lock off
                w->zoom_to(1.0);
                return TRUE;
            default:
                return FALSE;
        }
    }

    static gboolean zoom_wheel(GtkWidget*, GdkEventScroll* event, gpointer self) {
        auto* w = static_cast<GtkShellWindow*>(self);
        const std::optional<int> steps = ctrl_wheel_zoom_steps(w->zoom_wheel_, *event);
        if (!steps) return FALSE;
        double level = webkit_web_view_get_zoom_level(w->view_);
        for (int i = 0; i < *steps; ++i) level = next_zoom_step(level);
        for (int i = 0; i > *steps; --i) level = previous_zoom_step(level);
        w->zoom_to(level);
        return TRUE;  // a Ctrl + wheel never scrolls the page
    }

    void zoom_to(double level) {
        if (level == webkit_web_view_get_zoom_level(view_)) return;
        webkit_web_view_set_zoom_level(view_, level);
        if (on_zoom_changed_) on_zoom_changed_(level);
    }

    std::string label_;
    NavigationHandler on_navigate_;
    CloseHandler on_close_;
    PageMessageHandler on_page_message_;
    std::function<void(double)> on_zoom_changed_;
    std::function<void()> on_notification_clicked_;
    std::function<Compositing()> compositing_;
    int min_width_ = 0;
    int min_height_ = 0;
    double zoom_ = 1.0;
    ZoomWheel zoom_wheel_;
    std::string first_url_;
    GraphicsMode graphics_;
    std::optional<std::string> data_dir_;
    GObjectPtr<WebKitUserContentManager> content_;
    std::optional<FindBar> find_bar_;
    std::optional<DropGuard> drop_guard_;
    std::optional<PagePrinting> printing_;
    std::optional<PageNotifications> notifications_;
    std::optional<MediaPermissionRequests> media_;
    bool full_screen_ = false;  // a page element fills the screen
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::deque<std::string> pending_scripts_;
    std::string committed_uri_;  // of the main frame's current document
    std::string shell_uri_;      // where the shell itself last sent the window
    std::string shown_uri_;      // shown when the content process last ended unasked
    std::string user_uri_;       // of the last navigation the user started, not yet judged
    std::string failed_uri_;     // of a failed load whose error page comes next
    ShellNavigations shell_navigations_;
    LostNavigationHandler on_lost_navigation_;
    std::string held_uri_;  // of the shell's own load, until the filter is in force
    std::optional<std::uint16_t> engine_port_;
    std::optional<LocalListenerFilter> filter_;  // with the web view
    bool stranded_ = false;                      // on the web view's error page, or showing nothing
    ContentProcessRecovery recovery_;
    std::optional<GtkPlaceKeeper> place_;
    std::optional<GtkGraphicsWatch> graphics_watch_;
};

class GtkShell final : public Shell {
  public:
    Result<Window*> create_window(const WindowSpec& spec, NavigationHandler on_navigate,
                                  CloseHandler on_close,
                                  PageMessageHandler on_page_message) override {
        if (windows_.contains(spec.label))
            return fail("a window labelled " + spec.label + " exists");
        auto window = std::make_unique<GtkShellWindow>(
            spec, [this] { return compositing(); }, std::move(on_navigate), std::move(on_close),
            std::move(on_page_message));
        GtkShellWindow* raw = window.get();
        windows_.emplace(spec.label, std::move(window));
        // At the latest right after the setup sequence, ahead of every
        // request for the window.
        g_idle_add_full(
            G_PRIORITY_HIGH,
            +[](gpointer w) -> gboolean {
                static_cast<GtkShellWindow*>(w)->create_view();
                return G_SOURCE_REMOVE;
            },
            raw, nullptr);
        return raw;
    }

    Window* find_window(std::string_view label) override {
        auto it = windows_.find(std::string(label));
        return it == windows_.end() ? nullptr : it->second.get();
    }

    Result<int> run(std::function<Result<void>()> on_start,
                    std::function<void()> on_exit) override {
        // A session ending or a plain kill are exit requests like any other,
        // so the engine is stopped on the way out and never orphaned.
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            g_unix_signal_add(
                sig,
                +[](gpointer self) -> gboolean {
                    static_cast<GtkShell*>(self)->request_exit(0);
                    return G_SOURCE_CONTINUE;
                },
                this);
        }
        std::optional<Error> setup_error;
        post_start_ = [&] {
            if (auto r = on_start(); !r) {
                setup_error = r.error();
                gtk_main_quit();
            }
        };
        // Ahead of every other event.
        g_idle_add_full(
            G_PRIORITY_HIGH,
            +[](gpointer self) -> gboolean {
                static_cast<GtkShell*>(self)->post_start_();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        gtk_main();
        end_downloads();
        for (auto& [label, window] : windows_) window->keep_place();
        if (setup_error) return std::unexpected(*setup_error);
        if (on_exit) on_exit();
        std::fflush(stdout);
        return exit_code_;
    }

    void request_exit(int code) override {
        post_to_ui([this, code] {
            if (exiting_) return;
            exiting_ = true;
            exit_code_ = code;
            gtk_main_quit();
        });
    }

    void post(std::function<void()> task) override { post_to_ui(std::move(task)); }
    void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
        post_to_ui_after(delay, std::move(task));
    }

    // Set up in the process's environment before the first web view.
    bool switch_to_safe_graphics() override { return false; }

    void cleanup_before_exit() override {
        std::fflush(stdout);
        std::fflush(stderr);
    }

    void exit_now(int code) override {
        // Off the UI thread: only the files, not the downloads' objects.
        remove_download_folders();
        std::fflush(nullptr);
        std::_Exit(code);
    }

  private:
    // Decided once, before the first web view, for the display the windows
    // go to: it costs loading the graphics driver, which only a web view needs.
    // The web context, with our scheme, comes with it too.
    Compositing compositing() {
        if (!compositing_) {
            compositing_ = choose_compositing(read_graphics_facts(gdk_display_get_default()));
            // The web view keeps the engine's site data (IndexedDB, storage)
            // and its cached answers in folders named for the program, made
            // with the umask's modes; they are the user's alone before it
            // writes there.
            for (const char* base : {g_get_user_data_dir(), g_get_user_cache_dir()})
                ignore(make_private_folder(std::filesystem::path(base) / g_get_prgname()));
            WebKitWebContext* context = webkit_web_context_get_default();
            webkit_web_context_register_uri_scheme(context, std::string(kPageScheme).c_str(),
                                                   serve_page, nullptr, nullptr);
            check_spelling_in_user_languages(context);
        }
        return *compositing_;
    }

    std::map<std::string, std::unique_ptr<GtkShellWindow>, std::less<>> windows_;
    ColorSchemeFollower color_scheme_;
    std::optional<Compositing> compositing_;
    std::function<void()> post_start_;
    bool exiting_ = false;
    int exit_code_ = 0;
};

}  // namespace

Result<std::unique_ptr<Shell>> make_system_shell(int& argc, char**& argv, GraphicsMode graphics) {
    // Read by the web view in this process and inherited by its own, so set
    // while this is the only thread: no buffers shared with the GPU, no
    // compositing.
    if (graphics == GraphicsMode::kSafe) {
        g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
        g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
    }
    // Names the web view's data and cache folders and the window class.
    g_set_prgname(std::string(identity::kIdentifier).c_str());
    g_set_application_name(std::string(identity::kProductName).c_str());
    if (!gtk_init_check(&argc, &argv)) return fail("cannot open the display");
    // Both halves of the window class (and the Wayland application id) are
    // the identifier, which names the desktop entry, so desktops match the
    // window to its launcher. GTK's start-up sets the class to the program
    // name with a capital first letter.
    gdk_set_program_class(std::string(identity::kIdentifier).c_str());
    std::signal(SIGPIPE, SIG_IGN);
    return std::make_unique<GtkShell>();
}

}  // namespace tamri
