// The system's registry behind the portable Registry interface.
#pragma once

#include "platform/registry.h"

namespace tamri::win {

Registry& system_registry();

}  // namespace tamri::win
