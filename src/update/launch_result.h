// What the shell's result code of an installer start means.
#pragma once

#include <cstdint>

#include "base/result.h"

namespace tamri {

// Above 32: started. Otherwise the error text for the code.
Result<void> check_launch_result(std::intptr_t code);

}  // namespace tamri
