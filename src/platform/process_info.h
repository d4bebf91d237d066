// Facts about the running process and the user's folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamri {

// The program's arguments as UTF-8, its own path first. Windows builds read
// the wide command line: the `argv` given to main there is in the ANSI code
// page and loses every letter outside it.
std::vector<std::string> command_line_arguments(int argc, char** argv);
// Full path of the running executable, if the system tells it.
std::optional<std::string> executable_path();
// A variable's raw value (bytes as the system holds them), if set.
std::optional<std::string> environment_variable(std::string_view name);
// The whole environment as "NAME=value" entries.
std::vector<std::string> environment_entries();
long current_process_id();
// The operating system's name and version ("Linux 6.1.0-18-amd64"), if known.
std::optional<std::string> os_version();
// The per-user application data folder for `identifier`.
std::optional<std::string> application_data_dir(std::string_view identifier);
// The per-user folder of the program's logs (Linux: under $XDG_STATE_HOME
// for `identifier`; Windows: %LOCALAPPDATA%\Tamri\logs, the folder the
// start-failure text names).
std::optional<std::string> application_log_dir(std::string_view identifier);

}  // namespace tamri
