/*
 * Turns the result code of a ShellExecuteW start into success or an error text, asking the
 * launcher only for the system's own error numbers.
 */
#include "update/launch_result.h"

#include <string>

namespace tamri {

Result<void> check_launch_result(std::intptr_t code, Launcher& launcher) {
    // 32 itself is still a failure. Negative codes and unlisted ones such as 1 reach the default
    // case, which reports the number.
    if (code > 32) return {};
    switch (code) {
        case 0:
            return fail("the system is out of memory or resources");
        // The system's own error numbers: its text, in the user's language.
        case 2:
        case 3:
        case 5:
        case 8:
        case 11:
            return fail(launcher.error_text(code));
        case 26:
            return fail("a sharing violation occurred");
        case 27:
        case 31:
            return fail("no application is associated with the installer");
        case 28:
        case 29:
        case 30:
            return fail("the DDE transaction failed");
        case 32:
            return fail("the specified DLL was not found");
        default:
            return fail("ShellExecuteW failed with code " + std::to_string(code));
    }
}

}  // namespace tamri
