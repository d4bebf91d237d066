// tamri-update prepare: everything the shell does with a downloaded package
// short of starting the installer.
#include <cstdio>

#include "commands.h"
#include "config/identity.h"
#include "package_args.h"
#include "platform/process_info.h"
#include "platform/random.h"
#include "platform/temp_folder.h"
#include "update/install.h"
#include "update/installer_command.h"
#include "update/new_file.h"
#include "update/package.h"

namespace tamri::update_cli {
namespace {

// Runs a package through a chain in which each step needs the one before: parse, read and verify,
// find the temporary folder, write the installer, build its command line. The first failure ends
// the run with its message on stderr, and the result goes to stdout only when the whole chain has
// succeeded. The command line is printed, not executed.
constexpr const char* kUsage =
    "usage: tamri-update prepare [--pubkey KEY] --signature SIG --version V\n"
    "                            [--install-mode basicUi|quiet|passive]\n"
    "                            [--installer-arg A]... FILE [-- LAUNCH_ARGS...]\n"
    "\n"
    "Verifies FILE as 'verify' does, decides its kind, writes the installer into a\n"
    "new folder in the temporary folder exactly as the shell would, and prints\n"
    "\n"
    "  kind: nsis|msi\n"
    "  file: PATH\n"
    "  program: PROGRAM\n"
    "  parameters: TEXT\n"
    "\n"
    "without starting anything. LAUNCH_ARGS stand for the shell's own arguments.\n"
    "Install mode and installer arguments default to this build's settings. Errors\n"
    "print the text the shell would show on stderr and exit with 1; usage errors\n"
    "exit with 2.\n";

}  // namespace

// Passing true to the parser enables the installer options and "--". Help is handled before the
// package is read, since a help result need not name a file or signature.
int run_prepare(std::span<const std::string> args) {
    auto parsed = parse_package_args(args, true);
    if (!parsed) {
        std::fprintf(stderr, "tamri-update prepare: %s\n%s", parsed.error().text.c_str(), kUsage);
        return 2;
    }
    if (parsed->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // This must stay ahead of prepare_installer: a package that fails verification returns here,
    // before an installer is written.
    auto package = read_verified_package(*parsed);
    if (!package) {
        std::fprintf(stderr, "%s\n", package.error().text.c_str());
        return 1;
    }
    auto temp = user_temp_folder();
    if (!temp) {
        std::fprintf(stderr, "%s\n", temp.error().text.c_str());
        return 1;
    }
    // Works from the bytes that were just verified instead of reopening the file, so a change on
    // disk in between has no effect.
    auto installer = prepare_installer(*package, *temp, {identity::kProductName, parsed->version},
                                       system_random());
    if (!installer) {
        std::fprintf(stderr, "%s\n", installer.error().text.c_str());
        return 1;
    }
    // Uses the path of the installer just written, so it can only follow a successful
    // prepare_installer.
    InstallerCommand command =
        installer_command(*installer, parsed->install_mode, parsed->launch_args,
                          parsed->installer_args, environment_variable("SYSTEMROOT"));
    std::printf("kind: %s\nfile: %s\nprogram: %s\nparameters: %s\n",
                installer->kind == InstallerKind::nsis ? "nsis" : "msi",
                path_text(installer->path).c_str(), command.program.c_str(),
                command.parameters.c_str());
    return 0;
}

}  // namespace tamri::update_cli
