// Standard HTTP reason phrases, for messages that name a status.
#pragma once

#include <string_view>

namespace tamri {

// "Not Found" for 404; empty for a status without a registered phrase.
std::string_view standard_reason_phrase(int status);

}  // namespace tamri
