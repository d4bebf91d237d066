// The subcommands of tamri-update. Each takes the arguments after its name
// and returns the process exit code: 0 done, 1 failed, 2 usage error.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tamri::update_cli {

// One line per subcommand: name, function, summary. A new subcommand is a
// line here and its own source file in this folder.
#define TAMRI_UPDATE_CLI_COMMANDS(X) \
    X("check", run_check, "ask the update endpoints whether a newer release exists") \
    X("verify", run_verify, "check a package against its signature and announced version") \
    X("prepare", run_prepare, "verify a package and write its installer as the shell would")

#define TAMRI_UPDATE_CLI_DECLARE(name, function, summary) \
    int function(std::span<const std::string> args);
TAMRI_UPDATE_CLI_COMMANDS(TAMRI_UPDATE_CLI_DECLARE)
#undef TAMRI_UPDATE_CLI_DECLARE

struct Command {
    std::string_view name;
    int (*run)(std::span<const std::string> args);
    std::string_view summary;
};

#define TAMRI_UPDATE_CLI_ENTRY(name, function, summary) Command{name, function, summary},
inline constexpr Command kCommands[] = {TAMRI_UPDATE_CLI_COMMANDS(TAMRI_UPDATE_CLI_ENTRY)};
#undef TAMRI_UPDATE_CLI_ENTRY

}  // namespace tamri::update_cli
