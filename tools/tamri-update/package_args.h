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

// The whole package file, read once and verified where it lies against the
// key, signature and version of `args`. The error is the text the shell
// would show after "The update could not be installed: ".
Result<std::vector<std::uint8_t>> read_verified_package(const PackageArgs& args);

}  // namespace tamri::update_cli
