/*
 * Takes the temp folder from TMPDIR, or /tmp when that is unset or empty.
 */
#include "platform/temp_folder.h"

#include <cstdlib>

namespace tamri {

Result<std::filesystem::path> user_temp_folder() {
    const char* dir = std::getenv("TMPDIR");
    if (dir && *dir) return std::filesystem::path(dir);
    return std::filesystem::path("/tmp");
}

}  // namespace tamri
