// A hostile update server's answer: strict JSON reading, the manifest reader,
// the version decision and the platform choice on arbitrary bytes. Every
// outcome must be a value or an error text, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json_strict.h"
#include "update/manifest.h"
#include "update/update_target.h"
#include "update/version_decision.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto json = tamri::parse_json_strict(body);
    if (!json) {
        if (json.error().text.empty()) std::abort();
        return 0;
    }
    const auto manifest = tamri::read_manifest(*json);
    if (!manifest) {
        if (manifest.error().text.empty()) std::abort();
        return 0;
    }
    static const tamri::SemVer current = *tamri::parse_semver("0.1.0");
    (void)tamri::is_newer_release(manifest->version, current);
    const tamri::UpdateTarget target{"0.1.0", "windows", "x86_64", tamri::InstallerKind::nsis};
    const auto entry = tamri::choose_platform_entry(*manifest, tamri::platform_keys(target));
    if (entry && entry->url.empty()) std::abort();
    return 0;
}
