#include "update/skipped_version.h"

#include "platform/portable/small_file.h"

namespace tamri {
namespace {

namespace fs = std::filesystem;

// A version is short; a file much longer than one is not ours.
constexpr std::size_t kLongestVersionFile = 1024;

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

}  // namespace

std::optional<std::string> SkippedVersion::read() const {
    if (!file_) return std::nullopt;
    std::optional<std::string> text = read_small_file(*file_, kLongestVersionFile);
    if (!text) return std::nullopt;
    while (!text->empty() && is_space(text->back())) text->pop_back();
    if (text->empty()) return std::nullopt;
    return text;
}

Result<void> SkippedVersion::save(std::string_view version) const {
    if (!file_) return fail("there is no application data folder");
    return replace_file(*file_, std::string(version) + "\n");
}

Result<void> SkippedVersion::clear() const {
    if (!file_) return {};
    std::error_code ec;
    fs::remove(*file_, ec);
    if (ec) return fail(ec.message());
    return {};
}

}  // namespace tamri
