// Start at sign-in: the system starts this program with fixed arguments when
// the user signs in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace tamri {

struct AutostartRegistration {
    std::string entry_name;
    std::string executable_path;
    std::vector<std::string> arguments;
};

class Autostart {
  public:
    virtual ~Autostart() = default;
    virtual Result<bool> is_enabled() = 0;
    virtual Result<void> enable() = 0;
    virtual Result<void> disable() = 0;
};

std::unique_ptr<Autostart> make_system_autostart(AutostartRegistration registration);

}  // namespace tamri
