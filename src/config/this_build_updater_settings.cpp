// This build's updater settings. Kept out of the core library so that a
// build can link the same core with a variant made from other settings.
#include "config/build_settings.h"
#include "config/updater_settings.h"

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
    s.extra_ca_file = build_settings::kUpdateCaFile;
    s.windows.install_mode = *parse_install_mode(build_settings::kUpdateInstallMode);
    s.windows.installer_args = build_settings::update_installer_args();
    return s;
}

}  // namespace

const UpdaterSettings& updater_settings() {
    static const UpdaterSettings settings = build_updater_settings();
    return settings;
}

}  // namespace tamri
