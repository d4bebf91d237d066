// The version a package was signed for must be the version the endpoint
// announced, so a valid old package cannot be passed off as a new release.
#pragma once

#include <string_view>

#include "base/result.h"

namespace tamri {

// `trusted_comment`: tab-separated fields; the first that begins "version:"
// names the signed version. Without such a field any version is accepted.
Result<void> check_signed_version(std::string_view trusted_comment,
                                  std::string_view offered_version);

}  // namespace tamri
