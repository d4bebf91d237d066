/*
 * Checks the way from a package's bytes to an installer file on disk. The first bytes tell an EXE,
 * an MSI and a ZIP apart; an EXE or MSI is written under a fixed name into a new update folder,
 * while a ZIP is unpacked there and its installer picked from the top level. Entry names are
 * checked so that none leads out of that folder. ScriptedRandom makes the random part of folder
 * names predictable, and the tests look at the scratch folder afterwards to see that a failed
 * attempt left nothing behind.
 */
#include "update/package.h"

#include <gtest/gtest.h>

#include <deque>

#include "fakes/scratch_folder.h"
#include "fakes/zip_builder.h"
#include "update/archive.h"

namespace tamri {
namespace {

using testing::bytes_of;
using testing::zip_file;
using testing::ZipBuilder;
using Bytes = std::vector<std::uint8_t>;

// Hands out scripted bytes, then counts up from 0.
class ScriptedRandom final : public RandomSource {
  public:
    explicit ScriptedRandom(std::deque<std::uint8_t> script = {}) : script_(std::move(script)) {}
    // Script and counter carry on from one call to the next, so several folders made with one
    // source get different names without a clash.
    Result<void> fill(std::span<std::uint8_t> out) override {
        for (auto& b : out) {
            // The remainder keeps counted bytes below 62, so none falls in the range that is drawn
            // again.
            if (script_.empty()) {
                b = counter_++ % 62;
            } else {
                b = script_.front();
                script_.pop_front();
            }
        }
        return {};
    }

  private:
    std::deque<std::uint8_t> script_;
    std::uint8_t counter_ = 0;
};

// Folders are listed as well as files, by their paths relative to `folder`.
std::vector<std::string> listing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        names.push_back(std::filesystem::relative(e.path(), folder).string());
    }
    // Directory iteration has no set order, so the names are sorted before they are compared with
    // a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Both parts go into the update folder's name and into the file name of a bare EXE or MSI. An
// installer from an archive keeps its own name.
const PackageNames kNames{"Lumeno AI", "0.2.0"};

TEST(PackageKind, IsDecidedByTheFirstBytes) {
    // A signature must be complete: seven of the eight MSI bytes are not enough. PK 5 6 at the
    // start is accepted because an empty ZIP consists of just its end record. The PK00 prefix
    // counts only in front of PK 3 4.
    const std::pair<Bytes, PackageKind> cases[] = {
        {bytes_of("MZ"), PackageKind::nsis},
        {bytes_of("MZ\x90\x00rest"), PackageKind::nsis},
        {Bytes{0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, 0}, PackageKind::msi},
        {Bytes{0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a}, PackageKind::unknown},
        {Bytes{'P', 'K', 3, 4}, PackageKind::zip},
        {Bytes{'P', 'K', 5, 6}, PackageKind::zip},
        {Bytes{'P', 'K', 7, 8}, PackageKind::zip},
        {bytes_of("PK00PK\x03\x04"), PackageKind::zip},
        {bytes_of("PK00PK\x05\x06"), PackageKind::unknown},
        {Bytes{'P', 'K', 1, 2}, PackageKind::unknown},
        {Bytes{'P', 'K'}, PackageKind::unknown},
        {bytes_of("M"), PackageKind::unknown},
        {Bytes{}, PackageKind::unknown},
        {bytes_of("mz"), PackageKind::unknown},
        {bytes_of("#!/bin/sh"), PackageKind::unknown},
    };
    for (const auto& [bytes, kind] : cases) {
        EXPECT_EQ(package_kind(bytes), kind) << std::string(bytes.begin(), bytes.end());
    }
}

TEST(UpdateFolder, IsNamedAfterProductAndVersionWithUniformRandomCharacters) {
    testing::ScratchFolder temp;
    // 248..255 are drawn again; 0, 61, 62, 100 give 'A', '9', 'A', 'm'.
    ScriptedRandom random({248, 0, 255, 61, 62, 250, 100, 25, 26});
    auto folder = create_update_folder(temp.path(), kNames, random);
    ASSERT_TRUE(folder) << folder.error().text;
    EXPECT_EQ(folder->parent_path(), temp.path());
    // The alphabet is A-Z, a-z, 0-9, indexed by the byte modulo 62. With 248, 255 and 250 skipped,
    // the bytes 0, 61, 62, 100, 25, 26 give the indexes 0, 61, 0, 38, 25, 26, which spell A9AmZa.
    // As 248 is 4 times 62, each character has exactly four byte values and none is favoured.
    EXPECT_EQ(folder->filename().string(), "Lumeno AI-0.2.0-updater-A9AmZa");
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
}

TEST(UpdateFolder, DrawsAgainWhileTheNameExists) {
    testing::ScratchFolder temp;
    // A folder and a plain file each occupy a name, and both must cause another draw.
    std::filesystem::create_directory(temp / "Lumeno AI-0.2.0-updater-AAAAAA");
    testing::write_file(temp / "Lumeno AI-0.2.0-updater-BBBBBB", "a file");
    // Six bytes are used from each pool of sixteen draws; the rest is dropped.
    std::deque<std::uint8_t> script;
    // The pools spell AAAAAA, BBBBBB and CCCCCC in turn; the first two are taken, so the third is
    // used. The filler 255 lies in the range that is drawn again, so it could not become a
    // character even if it were read.
    for (std::uint8_t c : {0, 1, 2}) {
        for (int i = 0; i < 16; ++i) script.push_back(i < 6 ? c : 255);
    }
    ScriptedRandom pooled(script);
    auto folder = create_update_folder(temp.path(), kNames, pooled);
    ASSERT_TRUE(folder) << folder.error().text;
    EXPECT_EQ(folder->filename().string(), "Lumeno AI-0.2.0-updater-CCCCCC");
    // The folder that was there first is neither reused nor written to.
    EXPECT_TRUE(std::filesystem::is_empty(temp / "Lumeno AI-0.2.0-updater-AAAAAA"));
}

TEST(UpdateFolder, MakesARelativeTemporaryFolderAbsolute) {
    testing::ScratchFolder temp;
    auto old = std::filesystem::current_path();
    // The current folder belongs to the whole process.
    std::filesystem::current_path(temp.path());
    std::filesystem::create_directory("relative");
    ScriptedRandom random;
    auto folder = create_update_folder("relative", kNames, random);
    // Restored before the first ASSERT, which returns from the test on failure and would leave
    // later tests running in a scratch folder that is gone.
    std::filesystem::current_path(old);
    ASSERT_TRUE(folder) << folder.error().text;
    EXPECT_TRUE(folder->is_absolute());
    EXPECT_EQ(folder->parent_path(), temp / "relative");
}

TEST(UpdateFolder, RefusesVersionsThatWouldChangeThePathAndMissingFolders) {
    testing::ScratchFolder temp;
    ScriptedRandom random;
    // The version becomes part of a single folder name, so a slash, a backslash or a colon in it
    // is an error on every platform.
    for (std::string_view version : {"../../x", "0.2.0/..", "a\\b", "c:d"}) {
        auto folder = create_update_folder(temp.path(), {"Lumeno AI", version}, random);
        ASSERT_FALSE(folder) << version;
        EXPECT_EQ(folder.error().text,
                  "\"" + std::string(version) + "\" cannot be part of a file name");
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    // The parent has to exist already: it is not created on the way, and the call fails.
    auto missing = create_update_folder(temp / "missing", kNames, random);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text.find("could not create the folder"), std::string::npos);
}

TEST(PrepareInstaller, WritesExeAndMsiPackagesUnderTheirFixedNames) {
    testing::ScratchFolder temp;
    ScriptedRandom random;
    Bytes exe = bytes_of("MZ the installer");
    auto nsis = prepare_installer(exe, temp.path(), kNames, random);
    ASSERT_TRUE(nsis) << nsis.error().text;
    EXPECT_EQ(nsis->kind, InstallerKind::nsis);
    EXPECT_EQ(nsis->path.filename().string(), "Lumeno AI-0.2.0-installer.exe");
    EXPECT_TRUE(
        nsis->path.parent_path().filename().string().starts_with("Lumeno AI-0.2.0-updater-"));
    EXPECT_EQ(testing::read_file(nsis->path), exe);

    Bytes msi{0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, 'm', 's', 'i'};
    // The same names and the same parent as before still lead to a second folder, because the
    // random source has moved on. The first installer is not overwritten.
    auto package = prepare_installer(msi, temp.path(), kNames, random);
    ASSERT_TRUE(package) << package.error().text;
    EXPECT_EQ(package->kind, InstallerKind::msi);
    EXPECT_EQ(package->path.filename().string(), "Lumeno AI-0.2.0-installer.msi");
    EXPECT_EQ(testing::read_file(package->path), msi);
    EXPECT_NE(package->path.parent_path(), nsis->path.parent_path());
}

TEST(PrepareInstaller, RefusesUnknownPackagesWithoutCreatingAFolder) {
    testing::ScratchFolder temp;
    ScriptedRandom random;
    // The ELF literal is written in two pieces because the E would otherwise be read as a further
    // hex digit of \x7f.
    for (Bytes bytes : {Bytes{}, bytes_of("M"), bytes_of("PK\x01\x02"),
                        bytes_of("\x7f"
                                 "ELF")}) {
        auto result = prepare_installer(bytes, temp.path(), kNames, random);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, kInvalidUpdaterBinaryFormat);
    }
    // The kind is settled before a folder is made, so an unknown package leaves no trace.
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST(PrepareInstaller, UsesTheFirstExeOrMsiOfAnArchive) {
    testing::ScratchFolder temp;
    ScriptedRandom random;
    // The whole archive is unpacked, not just the installer, so files beside it are there when it
    // runs. Here the kind comes from the file's extension: the content "msi bytes" has no MSI
    // signature.
    auto msi = prepare_installer(ZipBuilder::build({zip_file("readme.txt", "read me"),
                                                    zip_file("Lumeno AI.msi", "msi bytes")}),
                                 temp.path(), kNames, random);
    ASSERT_TRUE(msi) << msi.error().text;
    EXPECT_EQ(msi->kind, InstallerKind::msi);
    EXPECT_EQ(msi->path.filename().string(), "Lumeno AI.msi");
    EXPECT_EQ(testing::read_file(msi->path), bytes_of("msi bytes"));
    EXPECT_EQ(listing(msi->path.parent_path()),
              (std::vector<std::string>{"Lumeno AI.msi", "readme.txt"}));

    // Among several the archive's own order decides, whatever order the
    // file system lists the folder in; nested ones never count.
    const std::pair<std::vector<std::string>, std::pair<std::string, InstallerKind>> orders[] = {
        {{"b.msi", "a.exe"}, {"b.msi", InstallerKind::msi}},
        {{"a.exe", "b.msi"}, {"a.exe", InstallerKind::nsis}},
        {{"setup.exe", "evil-trail.exe"}, {"setup.exe", InstallerKind::nsis}},
        {{"evil-trail.exe", "setup.exe"}, {"evil-trail.exe", InstallerKind::nsis}},
        {{"nested/first.exe", "z.exe", "y.exe", "x.exe"}, {"z.exe", InstallerKind::nsis}},
    };
    // In the last case nested/first.exe comes first but lies in a subfolder, so z.exe is taken,
    // although x.exe would sort before it. Each file holds "MZ", even b.msi, which shows again
    // that the name decides the kind.
    for (const auto& [names, expected] : orders) {
        std::vector<testing::ZipBuildEntry> files;
        for (const auto& name : names) files.push_back(zip_file(name, "MZ"));
        auto chosen = prepare_installer(ZipBuilder::build(files), temp.path(), kNames, random);
        ASSERT_TRUE(chosen) << chosen.error().text;
        EXPECT_EQ(chosen->path.filename().string(), expected.first) << names.front();
        EXPECT_EQ(chosen->kind, expected.second) << names.front();
        // The installer sits directly in the update folder, which sits directly in the temporary
        // one.
        EXPECT_EQ(chosen->path.parent_path().parent_path(), temp.path());
    }
}

TEST(PrepareInstaller, FindsNoInstallerOnlyNestedOrWronglySpelled) {
    testing::ScratchFolder temp;
    ScriptedRandom random;
    // The extension must be exactly .exe or .msi in small letters. A file called just .exe has no
    // extension, as std::filesystem takes a leading dot as part of the stem, and folder.exe is a
    // folder. The empty archive is still recognised as a ZIP, so it gets this error and not the
    // one for an unknown format.
    const Bytes archives[] = {
        ZipBuilder::build({zip_file("docs/readme.txt", "x")}),
        ZipBuilder::build(
            {zip_file("nested/deeper/setup.exe", "MZ"), zip_file("nested/setup.msi", "m")}),
        ZipBuilder::build({zip_file("setup.EXE", "MZ"), zip_file("setup.exe.txt", "MZ"),
                           zip_file("setup.msix", "x"), zip_file(".exe", "MZ")}),
        ZipBuilder::build({zip_file("folder.exe/", ""), zip_file("folder.exe/inside.txt", "x")}),
        ZipBuilder::build({}),
    };
    for (const auto& archive : archives) {
        auto result = prepare_installer(archive, temp.path(), kNames, random);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, kNoInstallerInArchive);
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "what a failed prepare made is removed";
}

TEST(PrepareInstaller, RefusesHostileArchivesBeforeWritingAnything) {
    testing::ScratchFolder temp;
    // The update folders are made one level down, so an entry that climbs out of them lands in tmp
    // or in the scratch folder around it, and the checks at the end look at both.
    std::filesystem::create_directory(temp / "tmp");
    ScriptedRandom random;
    auto link = zip_file("setup.exe", "/etc/passwd");
    // The upper 16 bits of a ZIP entry's external attributes hold the Unix mode. Octal 0120000
    // marks a symbolic link and 0777 its permissions; the entry's content is then the link's
    // target.
    link.external = 0120777u << 16;
    // In several cases a usable installer comes before the bad entry: one bad name refuses the
    // whole archive, not just that entry.
    const std::pair<Bytes, std::string> cases[] = {
        {ZipBuilder::build({zip_file("ok.exe", "MZ"), zip_file("../escape.exe", "MZ")}),
         "the archive entry \"../escape.exe\" would be written outside the update folder; the "
         "archive "
         "is refused"},
        {ZipBuilder::build({zip_file("ok.exe", "MZ"), zip_file("a/..\\..\\escape.exe", "MZ")}),
         "the archive entry \"a/..\\..\\escape.exe\" would be written outside the update folder; "
         "the "
         "archive is refused"},
        {ZipBuilder::build({zip_file("/tmp/escape.exe", "MZ")}),
         "the archive entry \"/tmp/escape.exe\" would be written outside the update folder; the "
         "archive is refused"},
        {ZipBuilder::build({link}),
         "the archive entry \"setup.exe\" is a symbolic link; the archive is refused"},
        // Windows would write these to a device, or to a file of another
        // name than the one listed.
        {ZipBuilder::build({zip_file("setup.exe", "MZ"), zip_file("NUL", "x")}),
         "the archive entry \"NUL\" names a Windows device; the archive is refused"},
        {ZipBuilder::build({zip_file("setup.exe", "MZ"), zip_file("evil-trail.exe.", "MZ")}),
         "the archive entry \"evil-trail.exe.\" has a name that ends in a dot or a space, which "
         "Windows drops; the archive is refused"},
    };
    for (const auto& [archive, message] : cases) {
        auto result = prepare_installer(archive, temp / "tmp", kNames, random);
        ASSERT_FALSE(result) << message;
        EXPECT_EQ(result.error().text, message);
    }
    // Nothing escaped, and the refused update folders are gone.
    EXPECT_EQ(listing(temp.path()), std::vector<std::string>{"tmp"});
    EXPECT_TRUE(std::filesystem::is_empty(temp / "tmp"));
}

TEST(PrepareInstaller, ReportsDamagedArchivesAndDuplicateEntries) {
    testing::ScratchFolder temp;
    ScriptedRandom random;
    auto bad_crc = zip_file("setup.exe", "MZ payload");
    // Replaces the checksum the archive records, so it no longer fits the content.
    bad_crc.crc = 7;
    Bytes truncated = ZipBuilder::build({zip_file("setup.exe", "MZ payload")});
    // The end record of a ZIP is at least 22 bytes long and comes last, so cutting five bytes
    // makes it incomplete. The start is untouched, so the package still counts as a ZIP and fails
    // while being read.
    truncated.resize(truncated.size() - 5);
    const std::pair<Bytes, std::string> cases[] = {
        {ZipBuilder::build({bad_crc}), "ZIP entry \"setup.exe\": the CRC-32 does not match"},
        {truncated, "invalid ZIP archive: no end of central directory record"},
    };
    for (const auto& [archive, message] : cases) {
        auto result = prepare_installer(archive, temp.path(), kNames, random);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, message);
    }
    // Both names come down to a.exe in the update folder. Creating the second file must fail on
    // the existing one; overwriting it would let a later entry replace the installer that was
    // listed first.
    auto twice =
        prepare_installer(ZipBuilder::build({zip_file("a.exe", "MZ1"), zip_file("./a.exe", "MZ2")}),
                          temp.path(), kNames, random);
    ASSERT_FALSE(twice);
    // Only the start is compared, because the rest of the text is not fixed here.
    EXPECT_TRUE(twice.error().text.starts_with("could not create the file ")) << twice.error().text;
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "what a failed prepare made is removed";
}

TEST(ArchiveEntryPath, KeepsEveryNameInsideTheFolder) {
    // Backslashes separate parts like slashes, and empty parts and single dots drop out:
    // ./a//b/./c becomes a/b/c. Two dots matter only as a whole part, so ..a and b..c are plain
    // names. The name ./ comes down to an empty path, which is no error. The result for dir/ has
    // lost its final slash, so it no longer shows that the entry was a folder.
    const std::pair<std::string_view, std::string_view> inside[] = {
        {"setup.exe", "setup.exe"},
        {"dir/setup.exe", "dir/setup.exe"},
        {"dir\\setup.exe", "dir/setup.exe"},
        {"./a//b/./c", "a/b/c"},
        {"dir/", "dir"},
        {"./", ""},
        {"..a/b..c", "..a/b..c"},
        {"a b/c d.exe", "a b/c d.exe"},
        {"CONSOLE/nul-setup.exe", "CONSOLE/nul-setup.exe"},
    };
    for (auto [name, path] : inside) {
        auto result = archive_entry_path(name);
        ASSERT_TRUE(result) << name << ": " << result.error().text;
        EXPECT_EQ(result->generic_string(), path);
    }
    for (std::string_view name :
         {"..", "../a", "a/../../b", "a/..", "..\\a", "/a", "\\a", "\\\\server\\share", "C:/a",
          "C:a", "a/b:stream", "a/.. /b", "a/. ./b", "a/.../b"}) {
        // A part of two dots is refused wherever it stands, even in a/.., which would stay inside
        // the folder. Parts made only of dots and spaces, such as "..." or ".. ", get this message
        // too and not the one about endings, so this check has to come first. A colon is refused
        // as well, be it for a drive or for a stream.
        auto result = archive_entry_path(name);
        ASSERT_FALSE(result) << name;
        EXPECT_TRUE(
            result.error().text.ends_with("would be written outside the update folder; "
                                          "the archive is refused"))
            << name << ": " << result.error().text;
    }
    // A device in any part, and parts that Windows shortens.
    for (std::string_view name : {"NUL", "CON", "AUX.txt", "COM1", "LPT1.exe", "CONIN$",
                                  "nul.tar.gz", "dir/aux", "NUL/setup.exe", "a\\com2.log"}) {
        // Each part is compared without regard to case and only up to its first dot: nul.tar.gz is
        // taken as nul, and com2.log as com2. The match must be complete, which is why CONSOLE and
        // nul-setup.exe pass above.
        auto result = archive_entry_path(name);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().text, "the archive entry \"" + std::string(name) +
                                           "\" names a Windows device; the archive is refused");
    }
    for (std::string_view name :
         {"setup.exe.", "setup.exe ", "b..", "dir./setup.exe", "dir /setup.exe"}) {
        // The rule holds for folders on the way as well as for the last part. The letter in b..
        // makes it a name with a bad ending and not a step out of the folder.
        auto result = archive_entry_path(name);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().text,
                  "the archive entry \"" + std::string(name) +
                      "\" has a name that ends in a dot or a space, which Windows drops; the "
                      "archive is refused");
    }
    // The length is given because a view made from the bare literal would stop at the zero byte
    // and see just "a", a valid name.
    EXPECT_FALSE(archive_entry_path(std::string_view("a\0b", 3)));
    // An entry with no name at all is an error, unlike ./ above, which names the folder itself.
    EXPECT_FALSE(archive_entry_path(""));
}

}  // namespace
}  // namespace tamri
