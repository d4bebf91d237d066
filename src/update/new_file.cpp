#include "update/new_file.h"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace tamri {
namespace {

std::string reason() {
    return std::generic_category().message(errno);
}

}  // namespace

Result<void> write_new_file(const std::filesystem::path& path,
                            const std::function<Result<void>(const FileWriter&)>& fill) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::out | std::ios::noreplace);
    if (!out) return fail("could not create the file " + path_text(path) + ": " + reason());
    auto filled = fill([&](std::span<const std::uint8_t> piece) -> Result<void> {
        out.write(reinterpret_cast<const char*>(piece.data()),
                  static_cast<std::streamsize>(piece.size()));
        if (!out) return fail("could not write the file " + path_text(path) + ": " + reason());
        return {};
    });
    if (!filled) return filled;
    out.close();
    if (!out) return fail("could not write the file " + path_text(path) + ": " + reason());
    return {};
}

}  // namespace tamri
