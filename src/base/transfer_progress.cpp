/*
 * Words a transfer's progress for display. With a known total, one unit picked from that total
 * serves both amounts, so the unit stays put while the received count grows; without one, the unit
 * follows the received bytes and there is no fraction.
 */
#include "base/transfer_progress.h"

#include <algorithm>
#include <array>
#include <string>

namespace tamri {
namespace {

struct Unit {
    std::uint64_t size;
    const char* name;
};

// The largest unit that `bytes` fills at least once.
Unit unit_for(std::uint64_t bytes) {
    static constexpr std::array<Unit, 3> kUnits{
        {{1000'000'000, "GB"}, {1000'000, "MB"}, {1000, "kB"}}};
    for (const Unit& unit : kUnits) {
        if (bytes >= unit.size) return unit;
    }
    return {1, "bytes"};
}

std::string in_unit(std::uint64_t bytes, const Unit& unit) {
    if (unit.size == 1) return std::to_string(bytes) + " bytes";
    // Tenths, rounded, written the same way in every locale.
    std::uint64_t tenths = (bytes + unit.size / 20) / (unit.size / 10);
    // Tenths keep one decimal: 1,550,000 bytes in MB give 16, so "1.6 MB"; 999,999 in kB round up
    // to "1000.0 kB".
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + unit.name;
}

}  // namespace

ProgressState download_progress(std::uint64_t received, std::optional<std::uint64_t> total) {
    if (!total) return {in_unit(received, unit_for(received)), std::nullopt};
    Unit unit = unit_for(*total);
    // An empty transfer counts as complete, which avoids dividing by zero.
    double fraction =
        *total == 0 ? 1.0
                    : std::min(1.0, static_cast<double>(received) / static_cast<double>(*total));
    return {in_unit(received, unit) + " of " + in_unit(*total, unit), fraction};
}

}  // namespace tamri
