#include "update/launch_result.h"

#include <string>

namespace tamri {

Result<void> check_launch_result(std::intptr_t code) {
    if (code > 32) return {};
    switch (code) {
        case 0:
            return fail("the system is out of memory or resources");
        // The system's own texts for these error codes.
        case 2:
            return fail("The system cannot find the file specified.");
        case 3:
            return fail("The system cannot find the path specified.");
        case 5:
            return fail("Access is denied.");
        case 8:
            return fail("Not enough memory resources are available to process this command.");
        case 11:
            return fail("An attempt was made to load a program with an incorrect format.");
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
