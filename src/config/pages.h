// The shell's own pages, compiled into the program.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamri {

struct EmbeddedPage {
    std::span<const unsigned char> content;
    std::string_view mime_type;
};

inline constexpr std::string_view kSplashPagePath = "/index.html";
// Shown instead of a page whose content process keeps ending.
inline constexpr std::string_view kRecoveryPagePath = "/recovery.html";

// The splash page's background. Windows show it until a page paints, so a
// start never flashes a light window before the dark page.
struct RgbColor {
    unsigned char red, green, blue;
};
inline constexpr RgbColor kSplashBackground{0x08, 0x0d, 0x18};

// Looks a page up by its path ("/index.html").
std::optional<EmbeddedPage> find_embedded_page(std::string_view path);

// What the shell's page host answers for a request of the web view.
struct PageAnswer {
    int status = 404;
    std::string_view reason = "Not Found";
    std::string_view mime_type;                   // empty without content
    std::span<const unsigned char> content;       // empty for 404
};

// The embedded page that `url` names, in the one form the shell loads it
// by: our scheme, our page host with no port and no user, and the page's
// path as the URL parser leaves it (a query or fragment plays no part).
// Every other spelling names none, so that what the web view is served, what
// the navigation policy recognises and what the command bridge counts as
// ours are always the same pages.
std::optional<EmbeddedPage> own_page_at(std::string_view url);

// The path of the embedded page that `url` names ("/index.html"), by the
// same rule as own_page_at().
std::optional<std::string> own_page_path(std::string_view url);

// The answer for `url`: the page own_page_at() finds, "not found" otherwise.
PageAnswer answer_page_request(std::string_view url);

// The address under which the splash page is loaded.
std::string splash_page_url();
// The address of the page with the "Reload" button.
std::string recovery_page_url();

// The script placed at document start in every frame of every page the
// window shows: the command bridge, the link handler, alert and confirm.
std::span<const unsigned char> page_environment_script();

// The script placed at document start in the top frame of every page, after
// the page environment: our splash page reports its first painted frame
// with it (shell.splash_painted).
std::span<const unsigned char> first_paint_report_script();

}  // namespace tamri
