// The update check: asks the configured endpoints for a release manifest and
// decides whether it offers a newer version for this program.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "config/updater_settings.h"
#include "platform/http.h"
#include "update/update_offer.h"
#include "update/update_target.h"

namespace tamri {

// A manifest is a few kilobytes; this bounds what a hostile server can make
// the shell hold in memory.
inline constexpr std::size_t kMaxManifestBytes = 16 * 1024 * 1024;

// A manifest request, redirects included, ends within this time: the
// client's stall watch alone lets a server that drips a byte now and then
// hold a check for ever.
inline constexpr HttpTimeLimit kManifestTimeLimit{std::chrono::seconds(60), 0};

// Makes the fresh HTTP client of one check.
using HttpClientFactory = std::function<Result<std::unique_ptr<HttpClient>>(const HttpOptions&)>;

// "tamri-updater/<version>": the User-Agent of every update request.
std::string updater_user_agent();

// No newer release (nullopt), an offer, or the error text to show after
// "Could not check for updates: ".
using CheckResult = Result<std::optional<UpdateOffer>>;

CheckResult check_for_update(const UpdaterSettings& settings, const UpdateTarget& target,
                             const HttpClientFactory& make_client);

}  // namespace tamri
