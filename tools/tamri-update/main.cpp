// tamri-update: release-engineering tool over the shell's own update code, so
// a release can be checked exactly as the shell will see it.
#include <cstdio>
#include <string>
#include <vector>

#include "base/url.h"
#include "commands.h"
#include "platform/idna.h"

namespace {

void print_usage(std::FILE* to) {
    std::fputs("usage: tamri-update <command> [options]\n\ncommands:\n", to);
    for (const auto& command : tamri::update_cli::kCommands) {
        // A string_view need not end in a null, so each length is passed as the precision, which
        // printf requires to be an int. Names are padded to ten columns: "check" gets five spaces.
        std::fprintf(to, "  %-10.*s %.*s\n", static_cast<int>(command.name.size()),
                     command.name.data(), static_cast<int>(command.summary.size()),
                     command.summary.data());
    }
    std::fputs("\n'tamri-update <command> --help' describes a command's options.\n", to);
}

}  // namespace

int main(int argc, char** argv) {
    // Done before any command runs, so URLs a command parses already have the converter.
    tamri::give_url_parser_domain_to_ascii(tamri::domain_to_ascii);
    if (argc < 2) {
        print_usage(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        print_usage(stdout);
        return 0;
    }
    // Drops the program and command names: "verify --help" passes on just "--help", and a bare
    // "verify" passes an empty list.
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& command : tamri::update_cli::kCommands) {
        if (command.name == name) return command.run(args);
    }
    std::fprintf(stderr, "tamri-update: unknown command '%s'\n\n", name.c_str());
    print_usage(stderr);
    return 2;
}
