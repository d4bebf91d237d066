// Spelling help in the web view's text fields, in the user's languages.
#pragma once

#include <webkit2/webkit2.h>

namespace tamri {

// Turns the web context's spell checker on for the languages the locale
// names; a language without a dictionary on the system is left out by it.
void check_spelling_in_user_languages(WebKitWebContext* context);

}  // namespace tamri
