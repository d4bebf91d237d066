// Installers here are Windows programs, which this system cannot run; any
// other program is started as a child process that outlives the shell.
#include "platform/launcher.h"

#include <spawn.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

extern char** environ;

namespace tamri {
namespace {

constexpr std::intptr_t kStarted = 33;

bool is_windows_program(std::string_view program) {
    std::string_view name = program.substr(program.find_last_of("/\\") + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "exe" || extension == "msi" || extension == "com" || extension == "bat" ||
           extension == "cmd";
}

// The parameter text was written for Windows, so it is read back by the
// Windows rules: white space separates, double quotes group, backslashes
// escape only before a quote, and "" inside quotes is a quote.
std::vector<std::string> split_command_line(std::string_view text) {
    std::vector<std::string> args;
    std::string current;
    bool in_arg = false;
    bool quoted = false;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (in_arg) args.push_back(std::move(current));
            current.clear();
            in_arg = false;
            ++i;
            continue;
        }
        in_arg = true;
        if (c == '\\') {
            std::size_t run = text.find_first_not_of('\\', i);
            if (run == std::string_view::npos) run = text.size();
            std::size_t count = run - i;
            if (run < text.size() && text[run] == '"') {
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current += '"';
                    i = run + 1;
                } else {
                    i = run;
                }
            } else {
                current.append(count, '\\');
                i = run;
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        current += c;
        ++i;
    }
    if (in_arg) args.push_back(std::move(current));
    return args;
}

class PosixLauncher final : public Launcher {
  public:
    Result<std::intptr_t> open(const std::string& program, const std::string& parameters) override {
        if (is_windows_program(program)) {
            return fail("Windows installers cannot run on this platform");
        }
        std::vector<std::string> args = split_command_line(parameters);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
        if (rc != 0) return fail("could not start " + program + ": " + std::strerror(rc));
        return kStarted;
    }
    // open() reports its own failures and never returns one of the
    // system's error numbers.
    std::string error_text(std::intptr_t code) override {
        return "system error " + std::to_string(code);
    }
};

}  // namespace

Launcher& system_launcher() {
    static PosixLauncher launcher;
    return launcher;
}

}  // namespace tamri
