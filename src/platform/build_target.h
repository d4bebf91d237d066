// What system and processor this program file is built for, as the update
// protocol names them.
#pragma once

#include <string_view>

namespace tamri::build_target {

#ifdef _WIN32
inline constexpr std::string_view kTarget = "windows";
#elif defined(__linux__)
inline constexpr std::string_view kTarget = "linux";
#else
#error "unsupported target system"
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view kArch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view kArch = "aarch64";
#else
#error "unsupported target processor"
#endif

}  // namespace tamri::build_target
