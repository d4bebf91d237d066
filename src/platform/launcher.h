// Starting an installer the way the system's shell opens a program.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace tamri {

class Launcher {
  public:
    virtual ~Launcher() = default;
    // Opens `program` with `parameters` (one Windows command-line text), no
    // working folder, shown normally. The value is the shell's result code:
    // above 32 when the program started, else the reason it did not. Fails
    // with a text of its own when this platform cannot start such a program
    // at all.
    virtual Result<std::intptr_t> open(const std::string& program,
                                       const std::string& parameters) = 0;
    // The system's own text for one of its error codes that open() returned,
    // in the user's language.
    virtual std::string error_text(std::intptr_t code) = 0;
};

Launcher& system_launcher();

}  // namespace tamri
