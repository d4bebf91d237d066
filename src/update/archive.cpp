/*
 * Unpacks an in-memory zip archive below a folder, refusing names that could land elsewhere or
 * that Windows would change. extract_archive makes two passes: the first checks each entry through
 * archive_entry_path, the second writes. A bad name in the last entry therefore stops the
 * extraction before anything is on disk. A failure in the second pass returns at once and leaves
 * earlier files in place.
 */
#include "update/archive.h"

#include <system_error>
#include <vector>

#include "base/win32_path.h"
#include "base/zip_reader.h"
#include "update/new_file.h"

namespace tamri {
namespace {

std::unexpected<Error> refused(std::string_view name, std::string_view why) {
    return fail("the archive entry \"" + std::string(name) + "\" " + std::string(why) +
                "; the archive is refused");
}

std::unexpected<Error> outside(std::string_view name) {
    return refused(name, "would be written outside the update folder");
}

}  // namespace

Result<std::filesystem::path> archive_entry_path(std::string_view name) {
    if (name.empty())
        return fail("the archive holds an entry without a name; the archive is refused");
    if (name.find('\0') != std::string_view::npos) return outside(name);
    // A leading separator makes the path rooted, and joining it to the folder would discard the
    // folder's own directories.
    if (name.front() == '/' || name.front() == '\\') return outside(name);
    std::filesystem::path path;
    std::string_view rest = name;
    while (!rest.empty()) {
        // Both separators split on every platform: "bin\../x" yields "bin", then "..", which is
        // refused.
        std::size_t cut = rest.find_first_of("/\\");
        std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        // "a//./b" becomes a/b, while "./" leaves an empty path that is still a success.
        if (part.empty() || part == ".") continue;
        // ".." climbs; Windows also drops trailing dots and spaces, so ". ."
        // or ".. " would climb there. A colon names a drive or a stream.
        if (part.find_first_not_of(". ") == std::string_view::npos) return outside(name);
        if (part.find(':') != std::string_view::npos) return outside(name);
        // Windows would open the device instead (writing into NUL "works"),
        // or create a file whose name differs from the one listed.
        if (win32_path::is_device_name(part)) return refused(name, "names a Windows device");
        if (part.back() == '.' || part.back() == ' ')
            return refused(name, "has a name that ends in a dot or a space, which Windows drops");
        path /= utf8_path(part);
    }
    return path;
}

Result<std::vector<std::filesystem::path>> extract_archive(std::span<const std::uint8_t> archive,
                                                           const std::filesystem::path& folder) {
    auto reader = ZipReader::open(archive);
    if (!reader) return std::unexpected(reader.error());

    std::vector<std::filesystem::path> targets;
    for (const ZipEntry& entry : reader->entries()) {
        // A link could redirect a later entry written through it to a place outside the folder.
        if (entry.is_symlink) {
            return fail("the archive entry \"" + entry.name +
                        "\" is a symbolic link; the archive is refused");
        }
        auto path = archive_entry_path(entry.name);
        if (!path) return std::unexpected(path.error());
        // One target is stored per entry, even an empty one, so index i matches in both passes.
        targets.push_back(std::move(*path));
    }

    std::vector<std::filesystem::path> files;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const ZipEntry& entry = reader->entries()[i];
        // An empty target means the folder itself, so there is nothing to write.
        if (targets[i].empty()) continue;
        std::filesystem::path target = folder / targets[i];
        std::error_code ec;
        // A file's parents are created here because an archive need not list its directories. One
        // that already exists is not an error.
        std::filesystem::create_directories(entry.is_directory ? target : target.parent_path(), ec);
        if (ec)
            return fail("could not create the folder for " + path_text(target) + ": " +
                        ec.message());
        if (entry.is_directory) continue;
        auto written = write_new_file(
            target, [&](const FileWriter& write) { return reader->read(entry, write); });
        if (!written) return std::unexpected(written.error());
        // The result holds files only, relative to the folder and in archive order.
        files.push_back(targets[i]);
    }
    return files;
}

}  // namespace tamri
