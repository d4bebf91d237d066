#include "update/signed_version.h"

#include <optional>
#include <string>

#include "base/semver.h"

namespace tamri {
namespace {

constexpr std::string_view kVersionField = "version:";

std::optional<std::string_view> signed_version_field(std::string_view comment) {
    while (true) {
        std::size_t tab = comment.find('\t');
        std::string_view field = comment.substr(0, tab);
        if (field.starts_with(kVersionField)) return field.substr(kVersionField.size());
        if (tab == std::string_view::npos) return std::nullopt;
        comment.remove_prefix(tab + 1);
    }
}

std::optional<SemVer> parse_loose(std::string_view text) {
    while (text.starts_with('v')) text.remove_prefix(1);
    auto version = parse_semver(text);
    if (!version) return std::nullopt;
    return *version;
}

bool same_version(std::string_view signed_text, std::string_view offered_text) {
    auto a = parse_loose(signed_text);
    auto b = parse_loose(offered_text);
    // Equal in every part, build metadata included and spelled the same.
    if (a && b) return a->to_string() == b->to_string();
    return signed_text == offered_text;
}

}  // namespace

Result<void> check_signed_version(std::string_view trusted_comment,
                                  std::string_view offered_version) {
    auto signed_text = signed_version_field(trusted_comment);
    if (!signed_text || same_version(*signed_text, offered_version)) return {};
    return fail("The update was signed for version " + std::string(*signed_text) +
                " but the update endpoint announced version " + std::string(offered_version) +
                ". The endpoint response may have been tampered with to force installing a "
                "different release.");
}

}  // namespace tamri
