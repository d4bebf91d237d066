// Start at sign-in as an XDG autostart entry: a desktop file in the user's
// autostart folder, which the session starts at sign-in.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/identity.h"
#include "platform/autostart.h"
#include "platform/linux/unique_fd.h"

namespace tamri {
namespace {

std::string describe(std::string_view what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// Takes the first absolute path from XDG_CONFIG_HOME, HOME and the password database, so a success
// is always absolute. Only the first is used as it stands; HOME=/home/u gives /home/u/.config.
Result<std::string> config_home() {
    // Relative values are invalid by the base directory rules and ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives a return of 0 with found left null, so both are tested. pw_dir
    // points into buffer and is copied into the result before buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return std::string(found->pw_dir) + "/.config";
    return fail("the home folder of this user is unknown");
}

// Exec quoting: inside double quotes, these four are escaped by a backslash.
std::string quote_exec_argument(std::string_view arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool needs_quoting(std::string_view arg) {
    if (arg.empty()) return true;
    for (char c : arg) {
        // A percent sign is not in this set, since escape_percent handles it with or without
        // quotes: 100% becomes 100%% unquoted.
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos)
            return true;
    }
    return false;
}

// Percent starts a field code anywhere in Exec, so a literal one is doubled.
std::string escape_percent(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// The general escaping of every string value, applied last: readers undo it
// before they look at the quoting above. Line breaks must never reach the
// file raw, or a path could add keys of its own.
std::string escape_value(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
            // Backslashes added by the quoting are doubled here: a path /a$b is quoted as "/a\$b"
            // and reaches the file as "/a\\$b".
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case ' ':
                // Readers drop blanks after the equals sign, so a leading space has to be written
                // as \s; later ones survive as they are.
                out += i == 0 ? "\\s" : " ";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The program path is quoted even when it needs none, arguments only when needs_quoting says so:
// /opt/t with the arguments --x and a b gives "/opt/t" --x "a b".
std::string exec_line(const AutostartRegistration& registration) {
    std::string line = escape_percent(quote_exec_argument(registration.executable_path));
    for (const std::string& arg : registration.arguments) {
        line += ' ';
        line += escape_percent(needs_quoting(arg) ? quote_exec_argument(arg) : arg);
    }
    return line;
}

std::string desktop_entry(const AutostartRegistration& registration) {
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + escape_value(registration.entry_name) + "\n";
    text += "Exec=" + escape_value(exec_line(registration)) + "\n";
    text += "Icon=" + std::string(identity::kIdentifier) + "\n";
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Booleans as session managers read them: "true" or "1", "false" or "0".
bool entry_disabled(std::string_view text) {
    // A file without these keys counts as enabled, and so does one whose value is not recognised,
    // such as Hidden=yes. When a key is repeated, the last one wins.
    bool in_main_group = false;
    bool hidden = false;
    bool enabled = true;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // The same keys in another group say nothing about the entry as a whole, so they are
            // passed over.
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        std::size_t eq = line.find('=');
        if (!in_main_group || eq == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        if (key == "Hidden") hidden = value == "true" || value == "1";
        if (key == "X-GNOME-Autostart-enabled") enabled = !(value == "false" || value == "0");
    }
    return hidden || !enabled;
}

Result<void> make_folders(const std::string& path) {
    // Parents first; folders made here are private to the user.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        // Starting at 1 skips the empty prefix before the leading slash. For /h/.config/autostart
        // the folders tried are /h, /h/.config and the full path, the last because pos runs up to
        // size().
        if (pos != path.size() && path[pos] != '/') continue;
        std::string prefix = path.substr(0, pos);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return fail(describe("could not create the folder", prefix, errno));
    }
    return {};
}

Result<void> write_all(int fd, std::string_view data, const std::string& path) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(describe("could not write", path, errno));
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Readers see the old entry or the new one, never a part of one.
Result<void> write_atomically(const std::string& folder, const std::string& path,
                              std::string_view content) {
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // For /h/autostart/T.desktop the template becomes /h/autostart/.T.desktop.XXXXXX; the insert
    // below relies on path being folder, a slash and the file name.
    std::string temp = path + ".XXXXXX";
    // Not ending in ".desktop" keeps a half-written file out of the session's sight.
    temp.insert(folder.size() + 1, ".");
    UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) return fail(describe("could not create a file in", folder, errno));
    // Each later step runs only while r holds no error, so the first failure is the one reported
    // and the existing entry stays untouched.
    auto r = write_all(fd.get(), content, temp);
    // mkostemp creates the file with mode 0600, and fchmod is not cut down by the umask.
    if (r && fchmod(fd.get(), 0644) != 0)
        r = fail(describe("could not set the mode of", temp, errno));
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // empty or partial file.
    if (r && fsync(fd.get()) != 0) r = fail(describe("could not write", temp, errno));
    // close() reports late write errors of some file systems.
    if (r && close(fd.release()) != 0) r = fail(describe("could not write", temp, errno));
    if (r && rename(temp.c_str(), path.c_str()) != 0)
        r = fail(describe("could not write", path, errno));
    if (!r) {
        unlink(temp.c_str());
        return r;
    }
    UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The entry is in place; syncing the folder only makes the rename durable sooner.
    if (dir) fsync(dir.get());
    return {};
}

class XdgAutostart final : public Autostart {
  public:
    explicit XdgAutostart(AutostartRegistration registration)
        : registration_(std::move(registration)) {}

    Result<bool> is_enabled() override {
        auto path = entry_path();
        if (!path) return std::unexpected(path.error());
        // O_NONBLOCK: a pipe in the entry's place must not hold the tray up.
        UniqueFd fd(open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!fd) {
            if (errno == ENOENT || errno == ENOTDIR) return false;
            return fail(describe("could not read", *path, errno));
        }
        struct stat st {};
        if (fstat(fd.get(), &st) != 0) return fail(describe("could not read", *path, errno));
        if (!S_ISREG(st.st_mode)) return fail("could not read " + *path + ": not a regular file");
        std::string text;
        char buffer[4096];
        for (;;) {
            ssize_t n = read(fd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(describe("could not read", *path, errno));
            if (n == 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return !entry_disabled(text);
    }

    // Replaces the whole file, so a Hidden key or a disabled switch set by another program is gone
    // afterwards, as are other edits.
    Result<void> enable() override {
        auto folder = autostart_folder();
        if (!folder) return std::unexpected(folder.error());
        if (auto r = make_folders(*folder); !r) return r;
        return write_atomically(*folder, *folder + "/" + file_name(), desktop_entry(registration_));
    }

    Result<void> disable() override {
        auto path = entry_path();
        if (!path) return std::unexpected(path.error());
        // An entry that is already gone is the wanted result, so disabling twice succeeds.
        if (unlink(path->c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
            return fail(describe("could not remove", *path, errno));
        return {};
    }

  private:
    std::string file_name() const { return registration_.entry_name + ".desktop"; }

    // The entry name is checked here because enable(), disable() and is_enabled() all come through
    // this method. A slash would move the file out of the autostart folder: a/b would land in a
    // subfolder.
    Result<std::string> autostart_folder() const {
        if (registration_.entry_name.empty() ||
            registration_.entry_name.find('/') != std::string::npos)
            return fail("the start-at-sign-in entry name is not a file name");
        auto home = config_home();
        if (!home) return std::unexpected(home.error());
        return *home + "/autostart";
    }

    Result<std::string> entry_path() const {
        auto folder = autostart_folder();
        if (!folder) return std::unexpected(folder.error());
        return *folder + "/" + file_name();
    }

    AutostartRegistration registration_;
};

}  // namespace

std::unique_ptr<Autostart> make_system_autostart(AutostartRegistration registration) {
    return std::make_unique<XdgAutostart>(std::move(registration));
}

}  // namespace tamri
