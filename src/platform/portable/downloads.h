// Downloads that the window's pages start: which ones may start at all, and
// what the user is told about them.
#pragma once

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

// Our own pages start no downloads, and nothing of our scheme is ever
// saved: `page_url` is the page shown when the download starts (empty when
// none), `download_url` what is downloaded.
bool download_allowed(std::string_view page_url, std::string_view download_url);

}  // namespace tamri
