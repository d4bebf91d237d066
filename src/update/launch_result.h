// What the shell's result code of an installer start means.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "platform/launcher.h"

namespace tamri {

// Above 32: started. Otherwise the error text for the code; for the codes
// that are the system's own error numbers, `launcher` gives the system's text.
Result<void> check_launch_result(std::intptr_t code, Launcher& launcher);

}  // namespace tamri
