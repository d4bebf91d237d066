// Who this program is. Fixed at build time; nothing here is read at run time.
#pragma once

#include <string_view>

#include "config/build_version.h"

namespace tamri::identity {

inline constexpr std::string_view kProductName = "Lumeno AI";
inline constexpr std::string_view kVersion = build_settings::kVersion;  // TAMRI_VERSION
inline constexpr std::string_view kIdentifier = "com.kestrova.ai.desktop";
inline constexpr std::string_view kPackageDescription = "Tamri Desktop";
inline constexpr std::string_view kPackageName = "tamri-desktop";

}  // namespace tamri::identity
