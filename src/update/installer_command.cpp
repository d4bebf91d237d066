/*
 * Builds the program and parameter text that start an installer. installer_command picks the NSIS
 * or the MSI form; both collect finished pieces in a list and join them with single spaces, so a
 * piece that needs quotes must have them before it goes in. The two forms quote the launch
 * arguments differently: NSIS gets them by the Windows argument rules, MSI gets them packed into
 * one property value, where quotes are escaped by repeating them.
 */
#include "update/installer_command.h"

#include <vector>

#include "update/new_file.h"

namespace tamri {
namespace {

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

// basic_ui gives an empty text, which nsis_command leaves out instead of joining it in. The return
// after the switch treats a value outside the enumerators as passive.
std::string_view nsis_switch(InstallMode mode) {
    switch (mode) {
        case InstallMode::basic_ui:
            return "";
        case InstallMode::quiet:
            return "/S";
        case InstallMode::passive:
            return "/P";
    }
    return "/P";
}

std::string_view msiexec_switch(InstallMode mode) {
    switch (mode) {
        case InstallMode::basic_ui:
            return "/qb+";
        case InstallMode::quiet:
            return "/quiet";
        case InstallMode::passive:
            return "/passive";
    }
    return "/passive";
}

// Each quote becomes four, not two: msiexec reads a pair of quotes inside a quoted property value
// as one, so two are left in the value.
std::string doubled_quotes(std::string_view text) {
    std::string out;
    for (char c : text) out += c == '"' ? std::string("\"\"\"\"") : std::string(1, c);
    return out;
}

InstallerCommand nsis_command(const std::filesystem::path& installer, InstallMode mode,
                              std::span<const std::string> launch_args,
                              std::span<const std::string> installer_args) {
    std::vector<std::string> parts;
    if (mode != InstallMode::basic_ui) parts.emplace_back(nsis_switch(mode));
    parts.emplace_back("/UPDATE");
    if (mode != InstallMode::basic_ui) parts.emplace_back("/R");
    parts.emplace_back("/ARGS");
    for (const auto& arg : launch_args) parts.push_back(quote_windows_argument(arg));
    // These are copied as written, unlike the launch arguments: an entry with a space has to bring
    // its own quotes.
    parts.insert(parts.end(), installer_args.begin(), installer_args.end());
    return {path_text(installer), join(parts)};
}

InstallerCommand msi_command(const std::filesystem::path& package, InstallMode mode,
                             std::span<const std::string> launch_args,
                             std::span<const std::string> installer_args,
                             const std::optional<std::string>& system_root) {
    std::vector<std::string> parts{"/i", "\"" + path_text(package) + "\"",
                                   std::string(msiexec_switch(mode)), "/promptrestart"};
    parts.insert(parts.end(), installer_args.begin(), installer_args.end());
    std::vector<std::string> escaped;
    for (const auto& arg : launch_args) escaped.push_back(escape_installer_property_argument(arg));
    parts.emplace_back("AUTOLAUNCHAPP=True");
    // The launch arguments --dir=a b and x give LAUNCHAPPARGS="--dir=""a b"" x".
    parts.push_back("LAUNCHAPPARGS=\"" + join(escaped) + "\"");
    // With system_root set, the full path decides which msiexec.exe is meant; the bare name leaves
    // that to the system's search.
    std::string program =
        system_root ? *system_root + "\\System32\\msiexec.exe" : std::string("msiexec.exe");
    return {program, join(parts)};
}

}  // namespace

std::string quote_windows_argument(std::string_view arg) {
    bool wrap = arg.empty() || arg.find_first_of(" \t/") != std::string_view::npos;
    std::string out;
    if (wrap) out += '"';
    // Backslashes are counted and held back, because only the character after them tells whether
    // they must be doubled.
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    if (wrap) {
        out.append(backslashes * 2, '\\');
        out += '"';
    } else {
        out.append(backslashes, '\\');
    }
    return out;
}

std::string escape_installer_property_argument(std::string_view arg) {
    if (arg.empty()) return "\"\"\"\"";
    if (arg.find_first_of(" \"") == std::string_view::npos) return std::string(arg);
    std::size_t equals = arg.find('=');
    if (arg.starts_with('-') && equals != std::string_view::npos) {
        return doubled_quotes(arg.substr(0, equals + 1)) + "\"\"" +
               doubled_quotes(arg.substr(equals + 1)) + "\"\"";
    }
    return "\"\"" + doubled_quotes(arg) + "\"\"";
}

InstallerCommand installer_command(const InstallerFile& installer, InstallMode mode,
                                   std::span<const std::string> launch_args,
                                   std::span<const std::string> installer_args,
                                   const std::optional<std::string>& system_root) {
    if (installer.kind == InstallerKind::nsis) {
        return nsis_command(installer.path, mode, launch_args, installer_args);
    }
    return msi_command(installer.path, mode, launch_args, installer_args, system_root);
}

}  // namespace tamri
