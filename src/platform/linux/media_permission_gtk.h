// The page's requests for the microphone and the camera, and the one place
// that refuses every other permission a page asks for (location, pointer
// lock, the clipboard, screen capture, media keys, another site's data):
// notifications are PageNotifications' own.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/linux/gobject_ptr.h"
#include "platform/portable/media_permissions.h"

namespace tamri {

class MediaPermissionRequests {
  public:
    // `shown_page` names the main frame's committed page now, `engine_port`
    // the engine's port now; both outlive this, as do `view` and `window`.
    // The user's "Allow" is kept in `data_dir`.
    MediaPermissionRequests(WebKitWebView* view, GtkWindow* window,
                            std::function<std::string()> shown_page,
                            std::function<std::optional<std::uint16_t>()> engine_port,
                            std::optional<std::string> data_dir);
    ~MediaPermissionRequests();
    MediaPermissionRequests(const MediaPermissionRequests&) = delete;
    MediaPermissionRequests& operator=(const MediaPermissionRequests&) = delete;

    // The window was shown: a request that waited for it is asked now.
    void window_shown();
    // The main frame committed a new page: what the one before still
    // waited for is refused.
    void page_committed();
    // The program ends: whatever still waits is refused.
    void program_ends();

  private:
    static gboolean permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                       gpointer self);
    static gboolean permission_state(WebKitWebView*, WebKitPermissionStateQuery* query,
                                     gpointer self);
    static void answered(GtkDialog* dialog, gint response, gpointer self);
    void user_media(WebKitUserMediaPermissionRequest* request);
    void device_info(WebKitPermissionRequest* request);
    bool from_engine() const;
    void run(MediaPrompts::Steps steps);
    void open_dialog(MediaKinds kinds);
    void close_dialog();

    WebKitWebView* view_;
    GtkWindow* window_;
    std::function<std::string()> shown_page_;
    std::function<std::optional<std::uint16_t>()> engine_port_;
    MediaPermissions permissions_;
    MediaPrompts prompts_{permissions_};
    std::map<MediaPrompts::Id, GObjectPtr<WebKitPermissionRequest>> waiting_;
    MediaPrompts::Id next_id_ = 1;
    GtkWidget* dialog_ = nullptr;  // the open question, destroyed with its answer
};

}  // namespace tamri
