// Downloads that the window's pages start: which ones may start at all, and
// what the user is told about them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamri {

// The title of the dialog that asks where a download goes.
inline constexpr const char* kSaveDownloadTitle = "Save File";

// The button of a download's progress window.
inline constexpr const char* kDownloadCancelButton = "_Cancel";

// The heading of a download's progress window: "Downloading {name}…".
std::string downloading_file_text(std::string_view file_name);

// Said when a download could not be completed, with the file's name.
std::string download_failed_text(std::string_view file_name);

// Only the engine's downloads reach the user, so that nothing else (a frame
// from another listener, a page elsewhere) can put a save dialog in front of
// the user unasked: `download_url` must be of the engine's origin (a blob
// made by it, or data while the engine's page is shown), and our own pages
// start none. `page_url` is the page shown when the download starts (empty
// when none), `engine_port` the engine's now (none: no engine).
bool download_allowed(std::string_view page_url, std::string_view download_url,
                      std::optional<std::uint16_t> engine_port);

}  // namespace tamri
