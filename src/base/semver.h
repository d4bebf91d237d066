// SemVer 2.0 versions: strict parsing, text form and ordering.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tamri {

// Numeric parts are kept as their decimal digits, so versions of any size
// are read and ordered exactly.
struct SemVer {
    std::string major;
    std::string minor;
    std::string patch;
    std::vector<std::string> pre_release;  // dot-separated identifiers
    std::vector<std::string> build;        // dot-separated identifiers

    // The canonical text: "major.minor.patch[-pre][+build]".
    std::string to_string() const;
};

// Parses exactly one SemVer 2.0 version (no leading "v", no spaces).
Result<SemVer> parse_semver(std::string_view text);

// SemVer 2.0 precedence: negative, zero or positive. Build metadata is ignored.
int semver_precedence(const SemVer& a, const SemVer& b);

// The product's order: precedence first; when that is equal, build metadata
// decides with the pre-release rules, and no build metadata ranks lowest.
int compare_versions(const SemVer& a, const SemVer& b);

}  // namespace tamri
