/*
 * Creates a file, lets the caller's fill function write it piece by piece, then finishes it. The
 * steps stop at the first error.
 */
#include "update/new_file.h"

#include "platform/new_file.h"

namespace tamri {

Result<void> write_new_file(const std::filesystem::path& path,
                            const std::function<Result<void>(const FileWriter&)>& fill) {
    auto file = create_new_file(path);
    if (!file) return fail("could not create the file " + path_text(path) + ": " + file.error().text);
    auto write_failed = [&](const Error& error) {
        return fail("could not write the file " + path_text(path) + ": " + error.text);
    };
    // The writer refers to local variables of this call, so fill must not keep it for later use.
    auto filled = fill([&](std::span<const std::uint8_t> piece) -> Result<void> {
        auto written = (*file)->write(piece);
        if (!written) return write_failed(written.error());
        return {};
    });
    // Returned unchanged: a write error passed on by fill already names the path, and fill may
    // also fail for reasons of its own. finish is not reached then.
    if (!filled) return filled;
    auto finished = (*file)->finish();
    if (!finished) return write_failed(finished.error());
    return {};
}

}  // namespace tamri
