#include "platform/linux/media_permission_gtk.h"

#include <string>
#include <string_view>
#include <utility>

#include "platform/portable/local_listeners.h"
#include "platform/portable/shell_log.h"

namespace tamri {
namespace {

bool window_on_screen(GtkWindow* window) {
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) return false;
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    return !surface || !(gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED);
}

}  // namespace

MediaPermissionRequests::MediaPermissionRequests(
    WebKitWebView* view, GtkWindow* window, std::function<std::string()> shown_page,
    std::function<std::optional<std::uint16_t>()> engine_port, std::optional<std::string> data_dir)
    : view_(view),
      window_(window),
      shown_page_(std::move(shown_page)),
      engine_port_(std::move(engine_port)),
      permissions_(std::move(data_dir)) {
    // Off by default: without it the page has no getUserMedia at all.
    webkit_settings_set_enable_media_stream(webkit_web_view_get_settings(view_), TRUE);
    g_signal_connect(view_, "permission-request",
                     G_CALLBACK(&MediaPermissionRequests::permission_request), this);
    g_signal_connect(view_, "query-permission-state",
                     G_CALLBACK(&MediaPermissionRequests::permission_state), this);
    // The window coming back from the tray, or from being minimised.
    g_signal_connect_swapped(window_, "map", G_CALLBACK(+[](gpointer self) {
                                 static_cast<MediaPermissionRequests*>(self)->window_shown();
                             }),
                             this);
    g_signal_connect(window_, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) {
                         if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) &&
                             !(event->new_window_state & GDK_WINDOW_STATE_ICONIFIED))
                             static_cast<MediaPermissionRequests*>(self)->window_shown();
                         return FALSE;
                     }),
                     this);
}

MediaPermissionRequests::~MediaPermissionRequests() {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    close_dialog();
}

void MediaPermissionRequests::window_shown() {
    if (!window_on_screen(window_)) return;
    run(prompts_.window_shown());
}

// The page that asked is gone, even where the next one is of the same
// origin: what it still waited for would be granted to nobody.
void MediaPermissionRequests::page_committed() {
    run(prompts_.refuse_waiting(MediaReason::page_left));
}

void MediaPermissionRequests::program_ends() {
    run(prompts_.refuse_waiting(MediaReason::quitting));
}

bool MediaPermissionRequests::from_engine() const {
    return from_engine_origin(shown_page_(), engine_port_());
}

// The request names no origin. The page that asks is judged by the main
// frame's committed page: the web view lets a frame of another origin ask
// only where the page has delegated the device to it (the frame's `allow`
// attribute), which is then the engine's own decision.
gboolean MediaPermissionRequests::permission_request(WebKitWebView*,
                                                     WebKitPermissionRequest* request,
                                                     gpointer self) {
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;  // someone else's
    auto* m = static_cast<MediaPermissionRequests*>(self);
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        m->user_media(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
    } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        m->device_info(request);
    } else {
        // Everything else a page may ask for is refused without asking,
        // whoever asks, rather than left to the web view's default.
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

// What navigator.permissions.query tells a page: the user's answer so far,
// so that the engine's page can tell whether asking will show a question.
// Another origin would be refused.
gboolean MediaPermissionRequests::permission_state(WebKitWebView*,
                                                   WebKitPermissionStateQuery* query,
                                                   gpointer self) {
    auto* m = static_cast<MediaPermissionRequests*>(self);
    const std::string_view name = webkit_permission_state_query_get_name(query);
    const MediaKinds kinds = name == "microphone" ? MediaKinds::microphone()
                             : name == "camera"   ? MediaKinds::camera()
                                                  : MediaKinds();
    if (kinds.empty()) return FALSE;  // not ours: the web view's own answer
    WebKitPermissionState state = WEBKIT_PERMISSION_STATE_DENIED;
    char* origin =
        webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query));
    if (origin && from_engine_origin(std::string(origin) + "/", m->engine_port_())) {
        switch (m->permissions_.decide(kinds)) {
            case MediaDecision::allow:
                state = WEBKIT_PERMISSION_STATE_GRANTED;
                break;
            case MediaDecision::deny:
                state = WEBKIT_PERMISSION_STATE_DENIED;
                break;
            case MediaDecision::ask:
                state = WEBKIT_PERMISSION_STATE_PROMPT;
                break;
        }
    }
    g_free(origin);
    webkit_permission_state_query_finish(query, state);
    return TRUE;
}

void MediaPermissionRequests::user_media(WebKitUserMediaPermissionRequest* request) {
    auto* any = WEBKIT_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(request)) {
        log_event(kDisplayCaptureLogLine);
        webkit_permission_request_deny(any);
        return;
    }
    const MediaKinds kinds =
        MediaKinds::of(webkit_user_media_permission_is_for_audio_device(request),
                       webkit_user_media_permission_is_for_video_device(request));
    if (!from_engine()) {
        if (!kinds.empty()) log_event(media_log_line(kinds, false, MediaReason::not_engine_origin));
        webkit_permission_request_deny(any);
        return;
    }
    const MediaPrompts::Id id = next_id_++;
    waiting_.emplace(id, GObjectPtr<WebKitPermissionRequest>(
                             static_cast<WebKitPermissionRequest*>(g_object_ref(any))));
    run(prompts_.request(id, kinds, window_on_screen(window_)));
}

// The devices' names (enumerateDevices): only for the engine's page, and
// only once the user has allowed one of them; the names tell nothing the
// user has not already let the page use.
void MediaPermissionRequests::device_info(WebKitPermissionRequest* request) {
    if (from_engine() && !permissions_.allowed().empty()) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
}

void MediaPermissionRequests::run(MediaPrompts::Steps steps) {
    for (const MediaPrompts::Settle& s : steps.settle) {
        auto it = waiting_.find(s.id);
        if (it == waiting_.end()) continue;
        GObjectPtr<WebKitPermissionRequest> request = std::move(it->second);
        waiting_.erase(it);
        if (s.allow) {
            webkit_permission_request_allow(request.get());
        } else {
            webkit_permission_request_deny(request.get());
        }
    }
    for (const std::string& line : steps.log) log_event(line);
    if (steps.close_dialog) close_dialog();
    if (steps.ask) open_dialog(*steps.ask);
}

void MediaPermissionRequests::open_dialog(MediaKinds kinds) {
    const std::string question = media_question(kinds);
    GtkWidget* dialog = gtk_message_dialog_new(
        window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), gtk_window_get_title(window_));
    // Alt and the first letter answer from the keyboard.
    gtk_dialog_add_button(GTK_DIALOG(dialog), ("_" + std::string(kMediaDontAllowButton)).c_str(),
                          GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), ("_" + std::string(kMediaAllowButton)).c_str(),
                          GTK_RESPONSE_ACCEPT);
    // Enter, like Escape and closing the dialog, does not give the page a
    // device the user did not pick.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    g_signal_connect(dialog, "response", G_CALLBACK(&MediaPermissionRequests::answered), this);
    dialog_ = dialog;
    gtk_window_present(GTK_WINDOW(dialog));
}

void MediaPermissionRequests::answered(GtkDialog* dialog, gint response, gpointer self) {
    auto* m = static_cast<MediaPermissionRequests*>(self);
    if (dialog != GTK_DIALOG(m->dialog_)) return;
    m->close_dialog();
    m->run(m->prompts_.answer(response == GTK_RESPONSE_ACCEPT, window_on_screen(m->window_)));
}

void MediaPermissionRequests::close_dialog() {
    GtkWidget* dialog = std::exchange(dialog_, nullptr);
    if (!dialog) return;
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_widget_destroy(dialog);
}

}  // namespace tamri
