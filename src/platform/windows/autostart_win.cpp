// Start at sign-in as the Run and StartupApproved\Run entries of the registry.
#include "platform/autostart.h"

#include "platform/portable/registry_autostart.h"
#include "platform/windows/registry_win.h"

namespace tamri {

std::unique_ptr<Autostart> make_system_autostart(AutostartRegistration registration) {
    return std::make_unique<RegistryAutostart>(win::system_registry(), std::move(registration));
}

}  // namespace tamri
