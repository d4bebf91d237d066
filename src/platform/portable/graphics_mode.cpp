#include "platform/portable/graphics_mode.h"

#include <filesystem>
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

void keep_safe_graphics(const std::optional<std::string>& data_dir, std::string_view version,
                        std::string_view why) {
    if (!data_dir) return;
    // Best effort: a mode that cannot be kept holds for this run only.
    ignore(replace_file(mode_file(*data_dir),
                        format_graphics_mode({std::string(version), std::string(why)})));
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
    std::error_code ignored;
    if (request == GraphicsRequest::kDefault) {
        std::filesystem::remove(file, ignored);
        return {};
    }
    const std::optional<std::string> text = read_small_file(file, kMaxFileBytes);
    if (!text) return {};
    const std::optional<SavedGraphicsMode> saved = parse_graphics_mode(*text);
    if (saved && saved->version == version)
        return {GraphicsMode::kSafe, "kept from an earlier start: " + saved->why};
    // Another version chose it, or the file is not ours: the GPU gets its
    // chance again.
    std::filesystem::remove(file, ignored);
    return {};
}

std::string graphics_log_line(const GraphicsChoice& choice) {
    if (choice.mode == GraphicsMode::kSafe) return "graphics: safe (" + choice.why + ")";
    return "graphics: default";
}

}  // namespace tamri
