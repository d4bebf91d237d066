// The system's cryptographically secure random source.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"

namespace tamri {

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual Result<void> fill(std::span<std::uint8_t> out) = 0;
};

RandomSource& system_random();

}  // namespace tamri
