// Downloads that the window's pages start (a link to save, an attachment,
// an export made in the page): the user chooses where in the save dialog.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tamri {

// Each download of `view` asks where to go in a save dialog modal to
// `parent` and is written there only once it is complete: until then it
// grows in a hidden folder of its own beside the chosen file, which goes
// with it when the download fails or is cancelled. A failure is said in a
// dialog. While it is written a small window shows how far it has come,
// with a Cancel button. `shown_page` names the page shown now, `engine_port`
// the engine's port now: only the engine's origin downloads anything, and a
// download of any other is refused before a dialog is shown.
void save_downloads(WebKitWebView* view, GtkWindow* parent, std::function<std::string()> shown_page,
                    std::function<std::optional<std::uint16_t>()> engine_port);

// The program ends: downloads still being written stop, and their folders
// go with what they held. UI thread; see remove_download_folders for an
// end from elsewhere.
void end_downloads();

}  // namespace tamri
