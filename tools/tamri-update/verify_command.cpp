// tamri-update verify: checks a package against its signature as the shell
// does before it installs.
#include <cstdio>

#include "commands.h"
#include "package_args.h"
#include "update/install.h"

namespace tamri::update_cli {
namespace {

// Parses the arguments, then leaves both reading and checking to read_verified_package, the same
// function `prepare` uses, so the two commands accept the same packages. The bytes it returns are
// dropped; only success or failure matters here.
constexpr const char* kUsage =
    "usage: tamri-update verify [--pubkey KEY] --signature SIG --version V FILE\n"
    "\n"
    "Verifies FILE against SIG (base64 of the signature file, as in a manifest) with\n"
    "KEY (base64 of the public-key file; default: this build's key), then the version\n"
    "the signature names against V. Prints 'verified', or the error text the shell\n"
    "would show on stderr and exits with 1. Usage errors exit with 2.\n";

}  // namespace

// Passing false makes `--install-mode`, `--installer-arg` and "--" usage errors. A file that
// cannot be read exits with 1, like a failed signature, because reading happens after parsing.
int run_verify(std::span<const std::string> args) {
    auto parsed = parse_package_args(args, false);
    if (!parsed) {
        std::fprintf(stderr, "tamri-update verify: %s\n%s", parsed.error().text.c_str(), kUsage);
        return 2;
    }
    if (parsed->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    auto package = read_verified_package(*parsed);
    if (!package) {
        std::fprintf(stderr, "%s\n", package.error().text.c_str());
        return 1;
    }
    std::puts("verified");
    return 0;
}

}  // namespace tamri::update_cli
