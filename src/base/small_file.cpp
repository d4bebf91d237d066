#include "base/small_file.h"

#include <atomic>
#include <fstream>

#include "base/utf8_path.h"

namespace tamri {

namespace fs = std::filesystem;

std::optional<std::string> read_small_file(const fs::path& file, std::size_t max_bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(max_bytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad() || static_cast<std::size_t>(in.gcount()) > max_bytes) return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

Result<void> replace_file(const fs::path& file, std::string_view content) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return fail(ec.message());
    // Two writers may replace the same file at once; each writes its own new
    // file. One process owns the program's folders (a second start hands
    // over), so a counter is enough.
    static std::atomic<unsigned> next{0};
    fs::path staged = file;
    staged += utf8_path("." + std::to_string(next++) + ".new");
    {
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) {
            fs::remove(staged, ec);
            return fail("the file could not be written");
        }
    }
    fs::rename(staged, file, ec);
    if (ec) {
        const std::string why = ec.message();
        fs::remove(staged, ec);
        return fail(why);
    }
    return {};
}

}  // namespace tamri
