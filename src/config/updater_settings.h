// The updater section of the configuration: fixed when the program is built.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tamri {

// How the Windows installer runs.
enum class InstallMode { basic_ui, quiet, passive };

struct WindowsUpdaterSettings {
    InstallMode install_mode = InstallMode::passive;
    std::vector<std::string> installer_args;  // appended to every installer command line
};

// Settings not listed here keep their safe defaults and are not settable:
// endpoints must use https, certificates and host names are verified, a
// signature need not name its version, and a lower version is never offered.
struct UpdaterSettings {
    std::vector<std::string> endpoints;  // absolute URLs, asked in this order
    std::string pubkey;                  // base64 of a minisign public-key file
    std::string extra_ca_file;           // PEM trust anchors added to the system's store
    WindowsUpdaterSettings windows;
};

// This build's settings (from the build configuration).
const UpdaterSettings& updater_settings();

// Refuses settings that the updater must not run with: an endpoint that is not
// an absolute https URL. The shell does not start with such settings.
Result<void> validate(const UpdaterSettings& settings);

// "basicUi", "quiet", "passive".
std::string_view install_mode_name(InstallMode mode);
Result<InstallMode> parse_install_mode(std::string_view name);

}  // namespace tamri
