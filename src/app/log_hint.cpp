#include "app/log_hint.h"

#include "app/user_folders.h"
#include "base/js_string.h"

namespace tamri {

std::string engine_log_hint(const AppFacts& facts, std::optional<std::string_view> fixed) {
    if (fixed) return std::string(*fixed);
    // Without a log folder the engine's output goes where the shell's does.
    if (!facts.log_dir) return "the standard error of Lumeno AI Desktop";
    std::string folder = *facts.log_dir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (auto home = user_folder(facts, "home", PathStyle::posix);
        home && *home != "/" && folder.starts_with(*home + "/")) {
        folder = "~" + folder.substr(home->size());
    }
    return js_string_content(folder + "/");
}

}  // namespace tamri
