// Hands an address to the user's default program for its scheme.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"

namespace tamri {

class Opener {
  public:
    virtual ~Opener() = default;
    // Returns once the address is handed over; does not wait for the program.
    virtual Result<void> open_url(const std::string& url) = 0;
};

std::unique_ptr<Opener> make_system_opener();

}  // namespace tamri
