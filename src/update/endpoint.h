// The address asked for each configured update endpoint.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url.h"
#include "update/update_target.h"

namespace tamri {

// The version as it goes into an address: bytes 0x00-0x1F, 0x7F, '+' and every
// byte above 0x7F are percent-encoded, everything else is kept.
std::string encode_version_for_url(std::string_view version);

// Parses the endpoint, fills the {{current_version}}, {{target}}, {{arch}} and
// {{bundle_type}} tokens (also in their percent-encoded form, which a URL
// parser writes in paths) and parses the result again.
Result<Url> endpoint_address(std::string_view endpoint, const UpdateTarget& target);

}  // namespace tamri
