// Options shared by the subcommands that take an update package.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/updater_settings.h"

namespace tamri::update_cli {

struct PackageArgs {
    std::string pubkey;     // default: this build's key
    std::string signature;  // base64 of the signature file, as in a manifest
    std::string version;    // the version the endpoint announced
    std::string file;
    InstallMode install_mode = InstallMode::passive;  // default: this build's
    std::vector<std::string> installer_args;          // default: this build's
    std::vector<std::string> launch_args;             // after "--"
    bool help = false;
};

// `with_installer`: also accept --install-mode, --installer-arg and "--".
// The error is a usage error.
Result<PackageArgs> parse_package_args(std::span<const std::string> args, bool with_installer);

// The whole file, read once.
Result<std::vector<std::uint8_t>> read_package(const std::string& path);

}  // namespace tamri::update_cli
