// Text put inside a quoted string of a script we hand to a page.
#pragma once

#include <string>
#include <string_view>

namespace tamri {

// `text` escaped to stand between single (or double) quotes of a script:
// backslashes, quotes, line breaks and other control characters, and the
// two separators that end a line in a script, so the string cannot end
// early and nothing of it runs.
std::string js_string_content(std::string_view text);

}  // namespace tamri
