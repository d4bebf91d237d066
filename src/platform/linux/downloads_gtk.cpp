#include "platform/linux/downloads_gtk.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "config/identity.h"
#include "platform/linux/download_folders_linux.h"
#include "platform/linux/download_window_gtk.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/portable/downloads.h"

namespace tamri {
namespace {

// Where the downloads of one web view go.
struct Saver {
    WebKitWebView* view = nullptr;
    GtkWindow* parent = nullptr;
    std::function<std::string()> shown_page;
    std::function<std::optional<std::uint16_t>()> engine_port;
};

// One download, kept on the download itself for as long as it lives.
struct Saving {
    GtkWindow* parent = nullptr;
    std::string name;                          // the file's name, as the user is told of it
    std::string chosen;                        // the file the user chose
    std::string folder;                        // ours, beside it, while the download runs
    std::string partial;                       // the file in that folder
    bool ended = false;                        // refused, cancelled or failed: nothing is saved
    GObjectPtr<GtkFileChooserNative> chooser;  // while the user chooses
    std::unique_ptr<DownloadWindow> window;    // while it is written
};

constexpr const char* kSavingKey = "tamri-saving";

Saving* saving_of(WebKitDownload* download) {
    return static_cast<Saving*>(g_object_get_data(G_OBJECT(download), kSavingKey));
}

// What a download is called before the answer names it: the address's
// last part, or the address itself.
std::string name_in(const char* uri) {
    std::string name = uri ? uri : "";
    if (GUri* parsed = g_uri_parse(name.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        const char* path = g_uri_get_path(parsed);
        const char* last = path ? std::strrchr(path, '/') : nullptr;
        if (last && last[1]) {
            char* plain = g_uri_unescape_string(last + 1, nullptr);
            if (plain) name = plain;
            g_free(plain);
        }
        g_uri_unref(parsed);
    }
    return name;
}

void say_failed(GtkWindow* parent, const std::string& name) {
    const std::string text = download_failed_text(name);
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(identity::kProductName).c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
}

// Downloads being written, each with a reference of its own; UI thread
// only: the program's end cancels them.
std::set<WebKitDownload*>& writing() {
    static std::set<WebKitDownload*> downloads;
    return downloads;
}

// Empties and removes our folder beside the chosen file: whatever the web
// view left in it is an unfinished download.
void remove_folder(Saving& s) {
    if (s.folder.empty()) return;
    remove_download_folder(s.folder);
    s.folder.clear();
}

// The length the answer announced, when it says the file's: a compressed
// answer announces the length before decoding.
std::optional<std::uint64_t> announced_length(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (!response) return std::nullopt;
    const guint64 announced = webkit_uri_response_get_content_length(response);
    if (announced == 0) return std::nullopt;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (headers && soup_message_headers_get_one(headers, "Content-Encoding")) return std::nullopt;
    return announced;
}

// The user's Cancel, or the program's end: the web view stops, and its
// "finished" removes our folder; the chosen file was never touched.
void stop_writing(WebKitDownload* download, Saving& s) {
    s.ended = true;
    s.window.reset();
    webkit_download_cancel(download);
}

void on_received(WebKitDownload* download, guint64, gpointer) {
    Saving* s = saving_of(download);
    if (s && s->window)
        s->window->show_progress(webkit_download_get_received_data_length(download),
                                 announced_length(download));
}

// From the user's choice to its end, the download shows how far it has
// come and can be cancelled; its folder is known for the program's end.
void follow_writing(WebKitDownload* download, Saving& s) {
    hold_download_folder(s.folder);
    if (writing().insert(download).second) g_object_ref(download);
    s.window = std::make_unique<DownloadWindow>(s.parent, s.name, [download] {
        if (Saving* s = saving_of(download); s && !s->ended) stop_writing(download, *s);
    });
    g_signal_connect(download, "received-data", G_CALLBACK(on_received), nullptr);
}

// The user chose `path`: the download goes into a new folder of ours in the
// same folder (so the last step is a rename on the same file system), under
// the chosen name.
void start_saving(WebKitDownload* download, Saving& s, const std::string& path) {
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GObjectPtr<GFile> parent(g_file_get_parent(file.get()));
    char* base = g_file_get_basename(file.get());
    s.name = base ? base : s.name;
    g_free(base);
    char* dir = parent ? g_file_get_path(parent.get()) : nullptr;
    std::string folder = std::string(dir ? dir : ".") + "/.download-XXXXXX";
    g_free(dir);
    if (!mkdtemp(folder.data())) {
        s.ended = true;
        webkit_download_cancel(download);
        say_failed(s.parent, s.name);
        return;
    }
    s.chosen = path;
    s.folder = folder;
    s.partial = folder + "/" + s.name;
    char* uri = g_filename_to_uri(s.partial.c_str(), nullptr, nullptr);
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri ? uri : s.partial.c_str());
    g_free(uri);
    follow_writing(download, s);
}

void on_answer(GtkNativeDialog* chooser, gint response, gpointer data) {
    auto* download = static_cast<WebKitDownload*>(data);
    Saving* s = saving_of(download);
    if (!s || s->ended) return;
    if (response == GTK_RESPONSE_ACCEPT) {
        char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        if (path) start_saving(download, *s, path);
        g_free(path);
    } else {
        s->ended = true;
        webkit_download_cancel(download);
    }
    // Drops the dialog, and with it its hold on the download.
    s->chooser.reset();
}

// An HTTP answer other than success carries the server's page about the
// error, which the web view would save as the file.
bool refused_by_server(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (!response) return false;
    const char* uri = webkit_uri_response_get_uri(response);
    const bool http = uri && (g_str_has_prefix(uri, "http:") || g_str_has_prefix(uri, "https:"));
    const guint status = webkit_uri_response_get_status_code(response);
    return http && (status < 200 || status > 299);
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
    Saving* s = saving_of(download);
    if (!s || s->ended) return TRUE;
    if (suggested && *suggested) s->name = suggested;
    if (refused_by_server(download)) {
        s->ended = true;
        webkit_download_cancel(download);
        say_failed(s->parent, s->name);
        return TRUE;
    }
    s->chooser = GObjectPtr<GtkFileChooserNative>(gtk_file_chooser_native_new(
        kSaveDownloadTitle, s->parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(s->chooser.get());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(s->chooser.get()), TRUE);
    // Another file of the chosen name is replaced only when the user says so.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    gtk_file_chooser_set_current_folder(chooser, folder ? folder : g_get_home_dir());
    gtk_file_chooser_set_current_name(chooser, s->name.c_str());
    g_signal_connect_data(
        s->chooser.get(), "response", G_CALLBACK(on_answer), g_object_ref(download),
        +[](gpointer data, GClosure*) { g_object_unref(data); }, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(s->chooser.get()));
    return TRUE;  // the download waits for the answer
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
    Saving* s = saving_of(download);
    if (!s || s->ended) return;  // our own cancel: nothing to say
    s->ended = true;
    s->window.reset();
    if (s->chooser) {
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(s->chooser.get()));
        s->chooser.reset();
    }
    say_failed(s->parent, s->name);
}

// The web view ends a download whose connection closed early as if it were
// complete; the length the answer announced tells.
bool received_whole(WebKitDownload* download) {
    const std::optional<std::uint64_t> announced = announced_length(download);
    return !announced || webkit_download_get_received_data_length(download) >= *announced;
}

void on_finished(WebKitDownload* download, gpointer) {
    Saving* s = saving_of(download);
    if (!s) return;
    // The signal's emission holds the download meanwhile.
    if (writing().erase(download) != 0) g_object_unref(download);
    s->window.reset();
    if (!s->ended && !s->partial.empty() &&
        (!received_whole(download) || std::rename(s->partial.c_str(), s->chosen.c_str()) != 0)) {
        s->ended = true;
        say_failed(s->parent, s->name);
    }
    remove_folder(*s);
}

void on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* saver = static_cast<Saver*>(data);
    if (webkit_download_get_web_view(download) != saver->view) return;
    auto* s = new Saving{.parent = saver->parent};
    g_object_set_data_full(
        G_OBJECT(download), kSavingKey, s, +[](gpointer p) { delete static_cast<Saving*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    s->name = name_in(uri);
    if (!download_allowed(saver->shown_page(), uri ? uri : "", saver->engine_port())) {
        s->ended = true;
        webkit_download_cancel(download);
    }
}

}  // namespace

void end_downloads() {
    for (WebKitDownload* download : std::exchange(writing(), {})) {
        if (Saving* s = saving_of(download)) stop_writing(download, *s);
        g_object_unref(download);
    }
    remove_download_folders();
}

void save_downloads(WebKitWebView* view, GtkWindow* parent, std::function<std::string()> shown_page,
                    std::function<std::optional<std::uint16_t>()> engine_port) {
    // The window lives as long as the process, and so does this.
    auto* saver = new Saver{view, parent, std::move(shown_page), std::move(engine_port)};
    g_signal_connect(webkit_web_view_get_context(view), "download-started", G_CALLBACK(on_started),
                     saver);
}

}  // namespace tamri
