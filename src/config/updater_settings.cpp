#include "config/updater_settings.h"

#include "base/url.h"
#include "config/build_settings.h"

namespace tamri {
namespace {

constexpr bool is_install_mode_name(std::string_view name) {
    return name == "basicUi" || name == "quiet" || name == "passive";
}
static_assert(is_install_mode_name(build_settings::kUpdateInstallMode),
              "TAMRI_UPDATE_INSTALL_MODE must be basicUi, quiet or passive");

UpdaterSettings build_updater_settings() {
    UpdaterSettings s;
    s.endpoints = build_settings::update_endpoint_list();
    s.pubkey = build_settings::kUpdatePubkey;
    s.windows.install_mode = *parse_install_mode(build_settings::kUpdateInstallMode);
    s.windows.installer_args = build_settings::update_installer_args();
    return s;
}

}  // namespace

const UpdaterSettings& updater_settings() {
    static const UpdaterSettings settings = build_updater_settings();
    return settings;
}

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

Result<InstallMode> parse_install_mode(std::string_view name) {
    if (name == "basicUi") return InstallMode::basic_ui;
    if (name == "quiet") return InstallMode::quiet;
    if (name == "passive") return InstallMode::passive;
    return fail("unknown install mode: " + std::string(name));
}

}  // namespace tamri
