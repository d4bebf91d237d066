/*
 * Checks the updater settings and converts install modes to and from their configuration names.
 * The two conversions are inverses over the same three spellings, so a new mode has to be added to
 * both.
 */
#include "config/updater_settings.h"

#include "base/url.h"

namespace tamri {

// Stops at the first refused endpoint, so one error is returned even when several are bad. An
// empty list passes.
Result<void> validate(const UpdaterSettings& settings) {
    for (const std::string& endpoint : settings.endpoints) {
        auto url = Url::parse(endpoint);
        if (!url) return fail("Invalid updater endpoint " + endpoint + ": " + url.error().text);
        if (url->scheme() != "https") {
            return fail("The updater endpoint must use https: " + url->href());
        }
    }
    return {};
}

std::string_view install_mode_name(InstallMode mode) {
    switch (mode) {
        case InstallMode::basic_ui:
            return "basicUi";
        case InstallMode::quiet:
            return "quiet";
        case InstallMode::passive:
            return "passive";
    }
    return "passive";
}

// The match is exact and case-sensitive: "quiet" parses, "Quiet" is an error.
Result<InstallMode> parse_install_mode(std::string_view name) {
    if (name == "basicUi") return InstallMode::basic_ui;
    if (name == "quiet") return InstallMode::quiet;
    if (name == "passive") return InstallMode::passive;
    return fail("unknown install mode: " + std::string(name));
}

}  // namespace tamri
