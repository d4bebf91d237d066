#include "update/skipped_version.h"

#include <atomic>
#include <fstream>

#include "base/utf8_path.h"

namespace tamri {
namespace {

namespace fs = std::filesystem;

// A version is short; a file much longer than one is not ours.
constexpr std::streamsize kLongestVersionFile = 1024;

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

}  // namespace

std::optional<std::string> SkippedVersion::read() const {
    if (!file_) return std::nullopt;
    std::ifstream in(*file_, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(kLongestVersionFile + 1, '\0');
    in.read(text.data(), kLongestVersionFile + 1);
    if (in.bad() || in.gcount() > kLongestVersionFile) return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    while (!text.empty() && is_space(text.back())) text.pop_back();
    if (text.empty()) return std::nullopt;
    return text;
}

Result<void> SkippedVersion::save(std::string_view version) const {
    if (!file_) return fail("there is no application data folder");
    std::error_code ec;
    fs::create_directories(file_->parent_path(), ec);
    if (ec) return fail(ec.message());
    // Two runs may save at once; each writes its own new file. One process
    // owns the folder (a second start hands over), so a counter is enough.
    static std::atomic<unsigned> next{0};
    fs::path staged = *file_;
    staged += utf8_path("." + std::to_string(next++) + ".new");
    {
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        out << version << '\n';
        out.close();
        if (!out) {
            fs::remove(staged, ec);
            return fail("the file could not be written");
        }
    }
    fs::rename(staged, *file_, ec);
    if (ec) {
        const std::string why = ec.message();
        fs::remove(staged, ec);
        return fail(why);
    }
    return {};
}

Result<void> SkippedVersion::clear() const {
    if (!file_) return {};
    std::error_code ec;
    fs::remove(*file_, ec);
    if (ec) return fail(ec.message());
    return {};
}

}  // namespace tamri
