// The languages text fields are checked in: the user's, as the locale names
// them, most preferred first, in the form spelling dictionaries are named
// ("en_US", "de").
#pragma once

#include <span>
#include <string>
#include <vector>

namespace tamri {

// From the locale names the system derives from LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG (each with and without its encoding and modifier):
// each language once, without encoding or modifier, and without "C" and
// "POSIX", which name no language.
std::vector<std::string> spelling_languages(std::span<const std::string> locale_names);

}  // namespace tamri
