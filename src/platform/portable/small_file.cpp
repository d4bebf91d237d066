#include "platform/portable/small_file.h"

#include <atomic>
#include <cstdint>

#include "base/utf8_path.h"
#include "platform/new_file.h"
#include "platform/private_files.h"

namespace tamri {

namespace fs = std::filesystem;

std::optional<std::string> read_small_file(const fs::path& file, std::size_t max_bytes) {
    // Only a regular file is read: a pipe or a device put in its place would
    // hold the start up for good.
    return read_regular_file(file, max_bytes);
}

Result<void> replace_file(const fs::path& file, std::string_view content) {
    if (auto folder = make_private_folder(file.parent_path()); !folder) return folder;
    // Two writers may replace the same file at once; each writes its own new
    // file. One process owns the program's folders (a second start hands
    // over), so a counter is enough.
    static std::atomic<unsigned> next{0};
    fs::path staged = file;
    staged += utf8_path("." + std::to_string(next++) + ".new");
    // Whatever a crash left at that name goes first; the new file is made
    // afresh, so nothing put there (a pipe, a link) is written through.
    std::error_code ec;
    fs::remove(staged, ec);
    {
        auto out = create_new_file(staged);
        if (!out) return std::unexpected(out.error());
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
        auto written = (*out)->write({bytes, content.size()});
        if (written) written = (*out)->finish();
        if (!written) {
            out->reset();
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
