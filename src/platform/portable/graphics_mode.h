// The web view's graphics mode. A broken graphics driver can leave the window
// blank, black or white, and then the user reaches nothing in it; the safe
// mode paints without GPU paths. It is asked for on the command line and
// kept in a small file of the application data folder until the program's
// version changes, so that an update tries the GPU again.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamri {

inline constexpr std::string_view kSafeGraphicsArgument = "--safe-graphics";
inline constexpr std::string_view kNoSafeGraphicsArgument = "--no-safe-graphics";
inline constexpr const char* kGraphicsModeFileName = "graphics-mode";
inline constexpr std::string_view kSafeGraphicsAskedFor = "asked for on the command line";

enum class GraphicsMode { kDefault, kSafe };

// What the command line says; the later of the two arguments counts.
enum class GraphicsRequest { kNone, kSafe, kDefault };
GraphicsRequest read_graphics_request(std::span<const std::string> arguments);

struct GraphicsChoice {
    GraphicsMode mode = GraphicsMode::kDefault;
    std::string why;  // for the safe mode: what chose it
    bool operator==(const GraphicsChoice&) const = default;
};

// The kept safe mode: the program version that chose it and why.
struct SavedGraphicsMode {
    std::string version;
    std::string why;
    bool operator==(const SavedGraphicsMode&) const = default;
};
std::optional<SavedGraphicsMode> parse_graphics_mode(std::string_view text);
std::string format_graphics_mode(const SavedGraphicsMode& saved);

// This start's mode, from the request and the kept file, which it updates:
// a request is kept (or cleared), and a file of another version is removed.
GraphicsChoice choose_graphics_mode(GraphicsRequest request,
                                    const std::optional<std::string>& data_dir,
                                    std::string_view version);

// Keeps the safe mode for this version, e.g. on the user's request.
void keep_safe_graphics(const std::optional<std::string>& data_dir, std::string_view version,
                        std::string_view why);

// The shell switches to the safe mode by itself at most once per version.
// True when it may switch now, which is then kept: the mode, and beside it
// that this version has switched, which outlives a later --no-safe-graphics,
// so a user who wants the GPU back is not overruled again until an update.
// False when this version switched before, or when nothing could keep it (no
// data folder, a failed write): a switch nobody remembers could come back at
// every start.
bool keep_switch_by_itself(const std::optional<std::string>& data_dir, std::string_view version,
                           std::string_view why);

// "graphics: safe (<why>)" or "graphics: default", for the shell log.
std::string graphics_log_line(const GraphicsChoice& choice);

}  // namespace tamri
