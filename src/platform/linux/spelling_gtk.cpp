/*
 * Filters the locale's language names through spelling_languages and hands what remains to
 * WebKit's spell checker.
 */
#include "platform/linux/spelling_gtk.h"

#include <string>
#include <vector>

#include "platform/portable/spelling_languages.h"

namespace tamri {

void check_spelling_in_user_languages(WebKitWebContext* context) {
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
    const std::vector<std::string> languages = spelling_languages(names);
    // Borrows the characters of languages, which must therefore outlive the call below; WebKit
    // reads the array up to the null at its end.
    std::vector<const gchar*> list;
    for (const std::string& language : languages) list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    if (!languages.empty()) webkit_web_context_set_spell_checking_languages(context, list.data());
}

}  // namespace tamri
