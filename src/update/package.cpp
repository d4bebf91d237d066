/*
 * Recognises a downloaded package by its first bytes and leaves a ready installer in a new,
 * randomly named folder. prepare_installer drives the steps: decide the kind, create the folder,
 * then write the package as one file or extract it and choose an installer among the extracted
 * files. If filling the folder fails, the folder is removed again; on success it stays, since the
 * returned path points into it.
 */
#include "update/package.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "update/archive.h"
#include "update/new_file.h"

namespace tamri {
namespace {

constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Six characters out of 62 allow about 56.8 billion names.
constexpr std::size_t kRandomLength = 6;
// A source that keeps giving names that exist is broken; give up then.
constexpr int kMaxFolderAttempts = 1000;

// The size test has to come first: std::equal is given no end for `data` and would read past a
// shorter package.
bool starts_with(std::span<const std::uint8_t> data, std::initializer_list<std::uint8_t> prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// Uniform over the 62 characters: bytes from 248 up would favour the first
// eight, so they are drawn again.
Result<std::string> random_characters(RandomSource& random, std::size_t count) {
    // 256 % 62 is 8, so the limit is 248, four full rounds of 62. Byte 62 gives A again and byte
    // 247 gives 9, the last character.
    constexpr std::uint8_t kLimit = 256 - 256 % kNameCharacters.size();
    std::string out;
    std::array<std::uint8_t, 16> pool{};
    while (out.size() < count) {
        auto filled = random.fill(pool);
        if (!filled) return std::unexpected(filled.error());
        for (std::uint8_t b : pool) {
            // Once enough characters are found, the rest of the pool is skipped. If too many bytes
            // were refused, the outer loop fills the pool again.
            if (b >= kLimit || out.size() == count) continue;
            out += kNameCharacters[b % kNameCharacters.size()];
        }
    }
    return out;
}

// The version comes from the update server: it must not turn the names
// made from it into other paths.
Result<void> check_name_part(std::string_view part) {
    // The explicit length 4 keeps the NUL in the set; built from the literal alone, the view would
    // end before it.
    if (part.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) {
        return fail("\"" + std::string(part) + "\" cannot be part of a file name");
    }
    return {};
}

}  // namespace

// Nothing beyond the prefix is examined, so any file starting with MZ counts as nsis. An empty
// package matches no prefix and is unknown.
PackageKind package_kind(std::span<const std::uint8_t> package) {
    if (starts_with(package, {'M', 'Z'})) return PackageKind::nsis;
    if (starts_with(package, {0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1}))
        return PackageKind::msi;
    if (starts_with(package, {'P', 'K', 3, 4}) || starts_with(package, {'P', 'K', 5, 6}) ||
        starts_with(package, {'P', 'K', 7, 8}) ||
        starts_with(package, {'P', 'K', '0', '0', 'P', 'K', 3, 4})) {
        return PackageKind::zip;
    }
    return PackageKind::unknown;
}

Result<std::filesystem::path> create_update_folder(const std::filesystem::path& temp_root,
                                                   const PackageNames& names,
                                                   RandomSource& random) {
    // Both names are checked before anything is created on disk.
    for (auto part : {names.product, names.version}) {
        auto ok = check_name_part(part);
        if (!ok) return std::unexpected(ok.error());
    }
    std::error_code ec;
    std::filesystem::path root = std::filesystem::absolute(temp_root, ec);
    if (ec)
        return fail("could not find the temporary folder " + path_text(temp_root) + ": " +
                    ec.message());
    // Product Lumeno AI and version 1.4.0 give folder names such as Lumeno
    // AI-1.4.0-updater-x7Kq2Z.
    std::string stem = std::string(names.product) + "-" + std::string(names.version) + "-updater-";
    for (int attempt = 0; attempt < kMaxFolderAttempts; ++attempt) {
        auto suffix = random_characters(random, kRandomLength);
        if (!suffix) return std::unexpected(suffix.error());
        std::filesystem::path folder = root / utf8_path(stem + *suffix);
        // Only a folder made by this call is used: an existing name, folder
        // or not, means another draw.
        if (std::filesystem::create_directory(folder, ec)) return folder;
        // create_directory returns false without an error when a folder of that name exists, and
        // may report file_exists for another kind of file. Both lead to the next attempt; other
        // errors, such as a denied permission, would only repeat and end the loop.
        if (ec && ec != std::errc::file_exists) {
            return fail("could not create the folder " + path_text(folder) + ": " + ec.message());
        }
    }
    return fail("could not create a new folder in " + path_text(root) +
                ": every name tried exists");
}

Result<InstallerFile> choose_installer(const std::filesystem::path& folder,
                                       std::span<const std::filesystem::path> files) {
    for (const std::filesystem::path& file : files) {
        // Skips files in subfolders, such as tools/setup.exe.
        if (file.has_parent_path()) continue;
        // The comparison is case-sensitive: Setup.EXE is passed over.
        const auto extension = file.extension();
        if (extension == ".exe") return InstallerFile{InstallerKind::nsis, folder / file};
        if (extension == ".msi") return InstallerFile{InstallerKind::msi, folder / file};
    }
    return fail(std::string(kNoInstallerInArchive));
}

namespace {

// Puts the installer into the fresh update folder.
Result<InstallerFile> fill_update_folder(std::span<const std::uint8_t> package, PackageKind kind,
                                         const std::filesystem::path& folder,
                                         const PackageNames& names) {
    // The kind of an archive's installer comes from the extension of the chosen file, not from the
    // package's own first bytes.
    if (kind == PackageKind::zip) {
        auto extracted = extract_archive(package, folder);
        if (!extracted) return std::unexpected(extracted.error());
        return choose_installer(folder, *extracted);
    }

    // Everything but nsis becomes msi here, so the caller must have ruled out unknown already.
    InstallerFile installer{kind == PackageKind::nsis ? InstallerKind::nsis : InstallerKind::msi,
                            {}};
    installer.path =
        folder / utf8_path(std::string(names.product) + "-" + std::string(names.version) +
                           "-installer" + (kind == PackageKind::nsis ? ".exe" : ".msi"));
    // The whole package goes to the writer as one piece, straight from the caller's memory.
    auto written =
        write_new_file(installer.path, [&](const FileWriter& write) { return write(package); });
    if (!written) return std::unexpected(written.error());
    return installer;
}

}  // namespace

Result<InstallerFile> prepare_installer(std::span<const std::uint8_t> package,
                                        const std::filesystem::path& temp_root,
                                        const PackageNames& names, RandomSource& random) {
    PackageKind kind = package_kind(package);
    // Refused before the folder is created, so an unrecognised package leaves nothing on disk.
    if (kind == PackageKind::unknown) return fail(std::string(kInvalidUpdaterBinaryFormat));

    auto folder = create_update_folder(temp_root, names, random);
    if (!folder) return std::unexpected(folder.error());

    auto installer = fill_update_folder(package, kind, *folder, names);
    if (!installer) {
        // A half-written installer and a folder nobody will use again are
        // left for no one: the folder is ours alone, made just now.
        std::error_code ignored;
        // A failed removal is ignored so that the caller gets the error that stopped the
        // preparation.
        std::filesystem::remove_all(*folder, ignored);
    }
    return installer;
}

}  // namespace tamri
