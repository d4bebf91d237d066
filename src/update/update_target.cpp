#include "update/update_target.h"

#include "config/identity.h"
#include "platform/build_target.h"

namespace tamri {

UpdateTarget this_build_update_target() {
    return UpdateTarget{std::string(identity::kVersion), std::string(build_target::kTarget),
                        std::string(build_target::kArch), this_build_installer_kind()};
}

std::vector<std::string> platform_keys(const UpdateTarget& t) {
    std::vector<std::string> keys;
    if (t.installer_kind) {
        keys.push_back(t.target + "-" + t.arch + "-" +
                       std::string(installer_kind_name(t.installer_kind)));
    }
    keys.push_back(t.target + "-" + t.arch);
    return keys;
}

}  // namespace tamri
