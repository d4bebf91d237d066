// Internationalised domain names: the one step of URL host parsing that needs
// Unicode tables, so each platform can use the system's own IDN functions.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tamri {

// UTS #46 ToASCII with non-transitional processing, CheckHyphens off and
// CheckBidi and CheckJoiners on. `be_strict` adds the STD3 ASCII rules and the
// DNS length limits. `domain` is UTF-8; the answer is lower-case ASCII.
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict);

// False where the system has no UTS #46 converter and an older IDNA stands in
// for it (Windows before 10 version 1903, Wine): a few names are then refused
// or converted differently.
bool domain_to_ascii_is_uts46();

}  // namespace tamri
