/*
 * Cuts each locale name down to its language and keeps the first of any duplicates, in the order
 * given.
 */
#include "platform/portable/spelling_languages.h"

#include <algorithm>

namespace tamri {

std::vector<std::string> spelling_languages(std::span<const std::string> locale_names) {
    std::vector<std::string> out;
    for (const std::string& name : locale_names) {
        // "de_DE.UTF-8" gives "de_DE"; without either mark the whole name stays.
        std::string language = name.substr(0, name.find_first_of(".@"));
        if (language.empty() || language == "C" || language == "POSIX") continue;
        if (std::ranges::find(out, language) == out.end()) out.push_back(std::move(language));
    }
    return out;
}

}  // namespace tamri
