// Ending the shell because of a failure the user must be told about, from
// places where a dialog must not open: the callbacks of the web view (modal
// UI there is re-entrancy it does not support).
#pragma once

#include <string>

namespace tamri::win {

// Returns at once. From the UI thread's own loop, shows `text` in an error
// dialog titled with the product's name and, once the user has closed it,
// ends that loop with `exit_code`.
void end_with_error_dialog(std::wstring text, int exit_code);

}  // namespace tamri::win
