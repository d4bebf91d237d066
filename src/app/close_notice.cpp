#include "app/close_notice.h"

#include <filesystem>

#include "base/utf8_path.h"
#include "config/identity.h"
#include "platform/portable/small_file.h"
#include "platform/tray.h"

namespace tamri {

void CloseNotice::window_closed(TrayService& tray) {
    if (quiet_ || done_) return;
    done_ = true;
    // Told only once the marker that says so is written: a notice too few
    // is better than one at every start.
    if (!data_dir_) return;
    namespace fs = std::filesystem;
    const fs::path marker = utf8_path(*data_dir_) / utf8_path(kCloseNoticeMarker);
    std::error_code ec;
    // Anything of that name counts as shown.
    if (fs::exists(fs::symlink_status(marker, ec))) return;
    if (!replace_file(marker, "1")) return;
    tray.notify(std::string(identity::kProductName), kCloseNoticeText);
}

}  // namespace tamri
