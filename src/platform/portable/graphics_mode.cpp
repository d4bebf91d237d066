#include "platform/portable/graphics_mode.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/utf8_path.h"
#include "platform/portable/small_file.h"

namespace tamri {
namespace {

// The file's one line: the format, the program version, then why.
constexpr std::string_view kFormat = "1 safe ";
constexpr std::size_t kMaxFileBytes = 512;

std::filesystem::path mode_file(const std::string& data_dir) {
    return utf8_path(data_dir) / utf8_path(kGraphicsModeFileName);
}

bool printable(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

GraphicsRequest read_graphics_request(std::span<const std::string> arguments) {
    GraphicsRequest request = GraphicsRequest::kNone;
    for (const std::string& a : arguments) {
        if (a == kSafeGraphicsArgument) request = GraphicsRequest::kSafe;
        if (a == kNoSafeGraphicsArgument) request = GraphicsRequest::kDefault;
    }
    return request;
}

std::optional<SavedGraphicsMode> parse_graphics_mode(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (!text.starts_with(kFormat)) return std::nullopt;
    text.remove_prefix(kFormat.size());
    const std::size_t space = text.find(' ');
    if (space == 0 || space == std::string_view::npos) return std::nullopt;
    SavedGraphicsMode saved{std::string(text.substr(0, space)), std::string(text.substr(space + 1))};
    if (saved.why.empty() || !printable(text)) return std::nullopt;
    return saved;
}

std::string format_graphics_mode(const SavedGraphicsMode& saved) {
    return std::string(kFormat) + saved.version + " " + saved.why + "\n";
}

namespace {

// The whole file: the kept safe mode and, on a line of its own, the version
// in which the shell switched by itself. Either may be missing.
struct ModeFile {
    std::optional<SavedGraphicsMode> safe;
    std::optional<std::string> switched_in;
    bool operator==(const ModeFile&) const = default;
};

constexpr std::string_view kSwitchedFormat = "1 switched ";

std::optional<std::string> parse_switched(std::string_view line) {
    if (!line.starts_with(kSwitchedFormat)) return std::nullopt;
    line.remove_prefix(kSwitchedFormat.size());
    if (line.empty() || line.find(' ') != std::string_view::npos || !printable(line))
        return std::nullopt;
    return std::string(line);
}

// Nothing when the file is missing or is not ours.
std::optional<ModeFile> read_mode_file(const std::filesystem::path& file) {
    const std::optional<std::string> text = read_small_file(file, kMaxFileBytes);
    if (!text || !text->ends_with('\n')) return std::nullopt;
    ModeFile mode;
    std::string_view rest(*text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (auto safe = parse_graphics_mode(line); safe && !mode.safe) {
            mode.safe = std::move(safe);
        } else if (auto version = parse_switched(line); version && !mode.switched_in) {
            mode.switched_in = std::move(version);
        } else {
            return std::nullopt;
        }
    }
    return mode;
}

// Replaces the file with what is left of `mode`, or removes it when nothing is.
bool write_mode_file(const std::filesystem::path& file, const ModeFile& mode) {
    std::string text;
    if (mode.safe) text += format_graphics_mode(*mode.safe);
    if (mode.switched_in) text += std::string(kSwitchedFormat) + *mode.switched_in + "\n";
    if (text.empty()) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return true;
    }
    return replace_file(file, text).has_value();
}

// What the file holds for this version; records of another version are
// dropped, so an update tries the GPU again and may switch again.
ModeFile this_versions_records(std::optional<ModeFile> found, std::string_view version) {
    ModeFile mode = std::move(found).value_or(ModeFile{});
    if (mode.safe && mode.safe->version != version) mode.safe.reset();
    if (mode.switched_in && *mode.switched_in != version) mode.switched_in.reset();
    return mode;
}

}  // namespace

void keep_safe_graphics(const std::optional<std::string>& data_dir, std::string_view version,
                        std::string_view why) {
    if (!data_dir) return;
    const std::filesystem::path file = mode_file(*data_dir);
    ModeFile mode = this_versions_records(read_mode_file(file), version);
    mode.safe = SavedGraphicsMode{std::string(version), std::string(why)};
    // Best effort: a mode that cannot be kept holds for this run only.
    write_mode_file(file, mode);
}

bool keep_switch_by_itself(const std::optional<std::string>& data_dir, std::string_view version,
                           std::string_view why) {
    if (!data_dir) return false;
    const std::filesystem::path file = mode_file(*data_dir);
    ModeFile mode = this_versions_records(read_mode_file(file), version);
    if (mode.switched_in) return false;
    mode.safe = SavedGraphicsMode{std::string(version), std::string(why)};
    mode.switched_in = std::string(version);
    return write_mode_file(file, mode);
}

GraphicsChoice choose_graphics_mode(GraphicsRequest request,
                                    const std::optional<std::string>& data_dir,
                                    std::string_view version) {
    const GraphicsChoice safe_on_request{GraphicsMode::kSafe, std::string(kSafeGraphicsAskedFor)};
    if (request == GraphicsRequest::kSafe) {
        keep_safe_graphics(data_dir, version, kSafeGraphicsAskedFor);
        return safe_on_request;
    }
    if (!data_dir) return {};
    const std::filesystem::path file = mode_file(*data_dir);
    // A file that is not ours, or another version's, goes: the GPU gets its
    // chance again.
    const std::optional<ModeFile> found = read_mode_file(file);
    ModeFile mode = this_versions_records(found, version);
    if (request == GraphicsRequest::kDefault) mode.safe.reset();
    if (found != mode) write_mode_file(file, mode);
    if (mode.safe) return {GraphicsMode::kSafe, "kept from an earlier start: " + mode.safe->why};
    return {};
}

std::string graphics_log_line(const GraphicsChoice& choice) {
    if (choice.mode == GraphicsMode::kSafe) return "graphics: safe (" + choice.why + ")";
    return "graphics: default";
}

}  // namespace tamri
