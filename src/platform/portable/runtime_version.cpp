/*
 * Compares four-part versions number by number. Both texts go through one strict parser; a text it
 * refuses leaves the comparison empty, which the age check takes as not too old.
 */
#include "platform/portable/runtime_version.h"

#include <array>
#include <cstdint>

namespace tamri {
namespace {

using Parts = std::array<std::uint64_t, 4>;

std::optional<Parts> parse(std::string_view text) {
    if (std::size_t space = text.find(' '); space != std::string_view::npos)
        text = text.substr(0, space);
    Parts parts{};
    std::size_t index = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c == '.') {
            // A dot with no digit before it is an empty part, and a fourth dot would take index
            // past the array.
            if (digits == 0 || ++index == parts.size()) return std::nullopt;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 9) return std::nullopt;  // no part of a real version is that long
            parts[index] = parts[index] * 10 + static_cast<std::uint64_t>(c - '0');
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || index != parts.size() - 1) return std::nullopt;
    return parts;
}

}  // namespace

std::optional<int> compare_runtime_versions(std::string_view a, std::string_view b) {
    auto pa = parse(a), pb = parse(b);
    if (!pa || !pb) return std::nullopt;
    // Arrays compare from the first part on, as numbers: 131.0.2903.40 is older than
    // 131.0.2903.100, which text order would reverse.
    if (*pa < *pb) return -1;
    return *pa == *pb ? 0 : 1;
}

bool runtime_too_old(std::string_view installed, std::string_view minimum) {
    auto order = compare_runtime_versions(installed, minimum);
    return order && *order < 0;
}

}  // namespace tamri
