#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tamri {

// Lower-case hexadecimal, high half first, two digits a byte.
std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace tamri
