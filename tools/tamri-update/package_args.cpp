/*
 * Turns a subcommand's arguments into a PackageArgs, then loads the package it names and hands out
 * the bytes only once verify_update_package accepts them. Parsing starts from the build's settings
 * and lets options override them; required options are checked after the loop, so their order does
 * not matter. Callers must test `help` before reading the package, because a help result returns
 * early with `file` still empty.
 */
#include "package_args.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "update/install.h"

namespace tamri::update_cli {

Result<PackageArgs> parse_package_args(std::span<const std::string> args, bool with_installer) {
    const UpdaterSettings& settings = updater_settings();
    PackageArgs out;
    out.pubkey = settings.pubkey;
    out.install_mode = settings.windows.install_mode;
    bool seen_signature = false, seen_version = false, seen_installer_arg = false;
    std::vector<std::string> files;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        // What follows "--" is copied unparsed, so it may look like options. Without
        // with_installer, "--" ends up as an unknown option.
        if (with_installer && option == "--") {
            out.launch_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (option == "--help" || option == "-h") {
            out.help = true;
            return out;
        }
        // A lone "-" counts as a file name, not as an option.
        if (!option.starts_with("-") || option == "-") {
            files.push_back(option);
            continue;
        }
        std::optional<std::string> value;
        // Only the first '=' splits, so `--signature=ab==` keeps its base64 padding and yields
        // `ab==`. Without '=', the next argument is taken as the value even if it starts with a
        // dash.
        if (auto eq = option.find('='); option.starts_with("--") && eq != std::string::npos) {
            value = option.substr(eq + 1);
            option.resize(eq);
        }
        bool known =
            option == "--pubkey" || option == "--signature" || option == "--version" ||
            (with_installer && (option == "--install-mode" || option == "--installer-arg"));
        if (!known) return fail("unknown option '" + option + "'");
        if (!value) {
            if (i + 1 == args.size()) return fail(option + " needs a value");
            value = args[++i];
        }
        if (option == "--pubkey") {
            out.pubkey = *value;
        } else if (option == "--signature") {
            out.signature = *value;
            seen_signature = true;
        } else if (option == "--version") {
            out.version = *value;
            seen_version = true;
        } else if (option == "--install-mode") {
            auto mode = parse_install_mode(*value);
            if (!mode) return fail("--install-mode must be basicUi, quiet or passive");
            out.install_mode = *mode;
        } else {
            // Given installer arguments replace the build's.
            if (!seen_installer_arg) out.installer_args.clear();
            seen_installer_arg = true;
            out.installer_args.push_back(*value);
        }
    }
    if (!seen_installer_arg) out.installer_args = settings.windows.installer_args;
    // The flags are tested rather than the strings, so `--version=` counts as given, with an empty
    // value.
    if (!seen_signature) return fail("--signature is required");
    if (!seen_version) return fail("--version is required");
    if (files.size() != 1) return fail("exactly one package file is required");
    out.file = files[0];
    return out;
}

namespace {

Result<std::vector<std::uint8_t>> read_package(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return fail("could not read " + path + ": " + std::generic_category().message(errno));
    }
    // Opening with `ate` puts the position at the end, so tellg gives the size; seekg must rewind
    // before the read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that comes up short sets the stream's fail state, so a partly filled buffer is never
    // returned.
    if (!in) return fail("could not read " + path);
    return bytes;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_verified_package(const PackageArgs& args) {
    auto package = read_package(args.file);
    if (!package) return package;
    if (auto verified = verify_update_package(args.pubkey, args.signature, args.version, *package);
        !verified) {
        return std::unexpected(verified.error());
    }
    return package;
}

}  // namespace tamri::update_cli
