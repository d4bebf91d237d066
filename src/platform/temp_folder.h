// The user's folder for temporary files.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace tamri {

// As the system reports it; may be relative.
Result<std::filesystem::path> user_temp_folder();

}  // namespace tamri
