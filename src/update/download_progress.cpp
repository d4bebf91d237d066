/*
 * Joins the configured product name and the caller's version into one line ending in an ellipsis.
 */
#include "update/download_progress.h"

#include "config/identity.h"

namespace tamri {

std::string downloading_text(std::string_view version) {
    return "Downloading " + std::string(identity::kProductName) + " " + std::string(version) +
           "\u2026";
}

}  // namespace tamri
