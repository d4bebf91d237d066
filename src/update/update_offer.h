// The result of a check that found a newer release.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/rfc3339.h"

namespace tamri {

struct UpdateOffer {
    std::string version;          // SemVer form, without a leading "v"
    std::string current_version;  // the running version
    std::optional<DateTime> date;
    std::optional<std::string> notes;
    nlohmann::json manifest;  // the manifest as received
    std::string download_url;
    std::string signature;
};

}  // namespace tamri
