// The user's well-known folders, as the page bridge answers them: from the
// environment read at start, by the platform's own rules.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/app.h"

namespace tamri {

enum class PathStyle { posix, windows };

// The names a page may ask for.
std::span<const std::string_view> user_folder_names();

// The folder, normalised and without a trailing separator; nothing when the
// environment does not name it (a variable holding a relative path counts as
// unset).
//   posix: home HOME; config, data, cache by the XDG base-directory rules;
//          temp TMPDIR, else /tmp.
//   windows: home USERPROFILE, else HOMEDRIVE and HOMEPATH; config and data
//          the roaming application data folder (APPDATA); cache the local
//          one (LOCALAPPDATA); temp TMP, TEMP, USERPROFILE, then the Windows
//          folder, the order the system's own temporary-folder lookup takes.
//   app_data: the shell's own data folder on both.
std::optional<std::string> user_folder(const AppFacts& facts, std::string_view which,
                                       PathStyle style);

}  // namespace tamri
