// Start at sign-in kept in the Windows registry: the Run entry that starts
// the program, and the StartupApproved entry through which the system's list
// of startup programs can disable it. The entries are shared with the system,
// so their names, data and the order of hives are fixed exactly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/autostart.h"
#include "platform/registry.h"

namespace tamri {

inline constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kStartupApprovedKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// What enable stores in StartupApproved: approved, clearing a disablement.
inline constexpr std::array<std::uint8_t, 12> kApprovedBytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The quoted executable path, then the arguments, each after one space.
std::string autostart_command_line(const AutostartRegistration& registration);

// A StartupApproved value counts as disabled only when it has 8 bytes or more
// and one of its last 8 is non-zero.
bool startup_approved(const std::vector<std::uint8_t>& value);

// Machine hive first; the user hive when the machine hive refuses access.
class RegistryAutostart final : public Autostart {
  public:
    RegistryAutostart(Registry& registry, AutostartRegistration registration);

    Result<bool> is_enabled() override;
    Result<void> enable() override;
    Result<void> disable() override;

  private:
    RegistryResult<void> write_entries(RegistryHive hive);
    RegistryResult<void> delete_run_value(RegistryHive hive);
    RegistryResult<bool> run_value_present(RegistryHive hive);
    RegistryResult<bool> approved_in(RegistryHive hive);

    Registry& registry_;
    AutostartRegistration registration_;
};

}  // namespace tamri
