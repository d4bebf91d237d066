// Host parsing for the URL parser. Internal to src/base/url*.cpp.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tamri::url_detail {

// Parses a host as it appears in a URL and returns its serialisation: a
// domain, dotted-decimal IPv4, bracketed IPv6, or (when `is_opaque`, for
// non-special schemes) an opaque host.
Result<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace tamri::url_detail
