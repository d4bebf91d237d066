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

// Looks a page up by its path ("/index.html").
std::optional<EmbeddedPage> find_embedded_page(std::string_view path);

// The address under which the splash page is loaded.
std::string splash_page_url();

// The script placed at document start in every frame of every page the
// window shows: the command bridge, the link handler, alert and confirm.
std::span<const unsigned char> page_environment_script();

}  // namespace tamri
