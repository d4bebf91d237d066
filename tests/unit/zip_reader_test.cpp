/*
 * Runs ZipReader over archives held in memory and checks both the contents it returns and the
 * exact texts of its errors. ZipBuilder makes archives that the tests damage either through an
 * entry's fields before the build or by overwriting bytes after it; one test takes its archives
 * from the zip command and from Python instead. Data passes from open, which lists the entries, to
 * read, which hands an entry's bytes to a sink piece by piece. The helpers join those two steps,
 * so a test gets a map from name to text, or the first error of either step.
 */
#include "base/zip_reader.h"

#include <gtest/gtest.h>

#include <map>

#include "fakes/minisign_tool.h"
#include "fakes/scratch_folder.h"
#include "fakes/zip_builder.h"

namespace tamri {
namespace {

using testing::zip_file;
using testing::ZipBuildEntry;
using testing::ZipBuilder;
using Bytes = std::vector<std::uint8_t>;

// Joins the pieces handed to the sink into one string. When the read fails its error is returned,
// and the text that had arrived by then is dropped.
Result<std::string> contents(const ZipReader& reader, const ZipEntry& entry) {
    std::string out;
    auto read = reader.read(entry, [&](std::span<const std::uint8_t> piece) -> Result<void> {
        out.append(piece.begin(), piece.end());
        return {};
    });
    if (!read) return std::unexpected(read.error());
    return out;
}

// Every entry by name, with its contents, or the first error.
Result<std::map<std::string, std::string>> read_all(std::span<const std::uint8_t> archive) {
    auto reader = ZipReader::open(archive);
    if (!reader) return std::unexpected(reader.error());
    std::map<std::string, std::string> all;
    for (const auto& entry : reader->entries()) {
        auto text = contents(*reader, entry);
        if (!text) return std::unexpected(text.error());
        // Of two entries with the same name, only the later one's text would remain.
        all[entry.name] = *text;
    }
    return all;
}

// Makes 444,500 bytes that repeat every 1000 lines: 7919 shares no factor with 1000, so the
// numbers pass through 0 to 999 in a mixed order (0, 919, 838 and so on). The repeats deflate well
// while the text itself stays large.
std::string big_text() {
    std::string text;
    for (int i = 0; i < 50000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    return text;
}

TEST(ZipReader, ReadsStoredAndDeflatedEntries) {
    std::string big = big_text();
    // A third argument of false stores the data without deflating it. The entry empty.txt is
    // deflated although it has no data, so a stream that yields nothing must still read as
    // success.
    auto archive =
        ZipBuilder::build({zip_file("setup.exe", "MZ stored", false), zip_file("dir/", "", false),
                           zip_file("dir/big.txt", big), zip_file("empty.txt", "", true)});
    auto reader = ZipReader::open(archive);
    ASSERT_TRUE(reader) << reader.error().text;
    ASSERT_EQ(reader->entries().size(), 4u);
    EXPECT_TRUE(reader->entries()[1].is_directory);
    EXPECT_FALSE(reader->entries()[2].is_directory);
    auto all = read_all(archive);
    ASSERT_TRUE(all) << all.error().text;
    EXPECT_EQ((*all)["setup.exe"], "MZ stored");
    EXPECT_EQ((*all)["dir/big.txt"], big);
    EXPECT_EQ((*all)["empty.txt"], "");
}

TEST(ZipReader, ReadsTheFourFormsAndZip64) {
    auto entries =
        std::vector<ZipBuildEntry>{zip_file("a.msi", "msi data"), zip_file("b.txt", "b")};
    // Offsets that do or do not count a leading marker are both found.
    auto marker_counted = ZipBuilder::build(entries);
    // The marker goes in after the build, so the recorded offsets do not count its four bytes: the
    // first entry is recorded at 0 but now starts at 4.
    marker_counted.insert(marker_counted.begin(), {'P', 'K', '0', '0'});
    const std::pair<const char*, Bytes> forms[] = {
        {"plain", ZipBuilder::build(entries)},
        {"split marker", ZipBuilder::build(entries, {.prefix = {'P', 'K', '0', '0'}})},
        {"split marker counted", marker_counted},
        {"spanned marker", ZipBuilder::build(entries, {.prefix = {'P', 'K', 7, 8}})},
        {"zip64 end", ZipBuilder::build(entries, {.zip64_end = true})},
        {"zip64 end after a prefix",
         ZipBuilder::build(entries, {.prefix = {1, 2, 3}, .zip64_end = true})},
    };
    for (const auto& [form, archive] : forms) {
        auto all = read_all(archive);
        ASSERT_TRUE(all) << form << ": " << all.error().text;
        EXPECT_EQ((*all)["a.msi"], "msi data") << form;
    }
    // The forms above use ZIP64 only in the end records; here the entry itself uses it too.
    auto e = zip_file("big.exe", "MZ in zip64");
    e.zip64 = true;
    auto all = read_all(ZipBuilder::build({e}, {.zip64_end = true}));
    ASSERT_TRUE(all) << all.error().text;
    EXPECT_EQ((*all)["big.exe"], "MZ in zip64");

    // No entries is a valid archive, unlike no bytes at all, which RefusesBrokenDirectories
    // expects to fail.
    auto empty = read_all(ZipBuilder::build({}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(ZipReader, ReadsWhatRealArchiversWrite) {
    testing::ScratchFolder folder;
    std::filesystem::create_directories(folder / "tree/sub");
    testing::write_file(folder / "tree/setup.exe", "MZ from zip");
    testing::write_file(folder / "tree/sub/notes.txt", big_text());
    // The -y option below stores the link itself; without it zip would follow the link and pack a
    // second copy of setup.exe.
    std::filesystem::create_symlink("setup.exe", folder / "tree/link.exe");
    auto q = [](const std::filesystem::path& p) { return testing::shell_quote(p.string()); };
    // Changing into the tree first makes the names relative to it, such as "sub/notes.txt". The
    // archive is written outside the tree, so it cannot pack itself.
    ASSERT_EQ(std::system(
                  ("cd " + q(folder / "tree") + " && zip -q -r -y " + q(folder / "info.zip") + " .")
                      .c_str()),
              0);
    // force_zip64 makes Python write ZIP64 fields for data.bin, although 100,000 bytes would fit
    // the ordinary ones.
    std::string script =
        "import zipfile,sys\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "  z.writestr('setup.exe', b'MZ zip64', compress_type=zipfile.ZIP_STORED)\n"
        "  with z.open('data.bin', 'w', force_zip64=True) as f: f.write(b'x' * 100000)\n";
    testing::write_file(folder / "make.py", script);
    ASSERT_EQ(
        std::system(("python3 " + q(folder / "make.py") + " " + q(folder / "py.zip")).c_str()), 0);

    auto info = testing::read_file(folder / "info.zip");
    auto reader = ZipReader::open(info);
    ASSERT_TRUE(reader) << reader.error().text;
    std::map<std::string, const ZipEntry*> by_name;
    // The pointers refer to entries the reader keeps, so the reader must stay in place for as long
    // as the map is used.
    for (const auto& entry : reader->entries()) by_name[entry.name] = &entry;
    // Indexing the map with an absent name would give a null pointer, so these three names are
    // checked before they are followed.
    ASSERT_TRUE(by_name.count("setup.exe") && by_name.count("sub/notes.txt") &&
                by_name.count("link.exe"));
    EXPECT_TRUE(by_name["sub/"]->is_directory);
    EXPECT_TRUE(by_name["link.exe"]->is_symlink);
    EXPECT_FALSE(by_name["setup.exe"]->is_symlink);
    EXPECT_EQ(*contents(*reader, *by_name["setup.exe"]), "MZ from zip");
    EXPECT_EQ(*contents(*reader, *by_name["sub/notes.txt"]), big_text());

    auto py = read_all(testing::read_file(folder / "py.zip"));
    ASSERT_TRUE(py) << py.error().text;
    EXPECT_EQ((*py)["setup.exe"], "MZ zip64");
    EXPECT_EQ((*py)["data.bin"], std::string(100000, 'x'));
}

TEST(ZipReader, DecodesNamesByTheirFlag) {
    auto utf8 = zip_file("caf\xc3\xa9.exe", "x");
    // Bit 11 of the flags marks a name as UTF-8.
    utf8.flags = 0x0800;
    auto cp437 = zip_file("caf\x82.exe", "x");  // 0x82 is é in code page 437
    auto bad = zip_file("caf\x82.exe", "x");
    bad.flags = 0x0800;
    auto reader = ZipReader::open(ZipBuilder::build({utf8, cp437}));
    ASSERT_TRUE(reader) << reader.error().text;
    // Both names decode to the same text, so the entries are told apart by position; a map such as
    // read_all makes would merge them.
    EXPECT_EQ(reader->entries()[0].name, "caf\xc3\xa9.exe");
    EXPECT_EQ(reader->entries()[1].name, "caf\xc3\xa9.exe");
    // A lone 0x82 is a UTF-8 continuation byte with no lead byte before it. The name is refused by
    // open, before any contents are read.
    EXPECT_EQ(ZipReader::open(ZipBuilder::build({bad})).error().text,
              "invalid ZIP archive: an entry name marked UTF-8 is not UTF-8");
}

TEST(ZipReader, RefusesDamagedEntriesWithClearTexts) {
    auto wrong_crc = zip_file("a.exe", "payload");
    wrong_crc.crc = 1234;
    auto longer = zip_file("a.exe", "payload");
    // The payload has 7 bytes, so a size of 3 is overrun while inflating and the 100 set below is
    // never reached. The same 3 on a stored entry fails differently, because there the two sizes
    // must be equal.
    longer.uncompressed_size = 3;
    auto shorter = zip_file("a.exe", "payload");
    shorter.uncompressed_size = 100;
    auto stored_longer = zip_file("a.exe", "payload", false);
    stored_longer.uncompressed_size = 3;
    auto encrypted = zip_file("a.exe", "payload");
    encrypted.flags = 1;
    auto bzip = zip_file("a.exe", "payload");
    bzip.deflate = false;
    Bytes bzip_archive = ZipBuilder::build({bzip});
    bzip_archive[8] = 12;  // method in the local header (ignored)
    // Counts back over the 22-byte end record and the entry's 46-byte directory header with its
    // 5-byte name. The archive has 30 + 5 + 7 + 51 + 22 = 115 bytes, so the header starts at 42.
    // This holds only for a single entry with a five-letter name.
    auto central = bzip_archive.size() - 22 - 46 - 5;
    bzip_archive[central + 10] = 12;  // method in the central directory
    // Deflate data with a broken block type.
    Bytes broken = ZipBuilder::build({zip_file("a.exe", "payload payload payload")});
    // The data starts after the 30-byte local header and the 5-byte name. In 0xff the lowest bit
    // says last block and the next two give block type 3, which deflate reserves.
    broken[30 + 5] = 0xff;
    // The deflate stream cut short: the header says fewer compressed bytes.
    ZipBuildEntry cut = zip_file("a.exe", big_text());
    Bytes cut_archive = ZipBuilder::build({cut});
    // Deflates the same text again just to learn the length of the stream inside the archive.
    auto stored_size = ZipBuilder::deflate_raw(cut.data).size();
    auto cut_central = cut_archive.size() - 22 - 46 - 5;
    // Writes the value lowest byte first, as ZIP stores its numbers.
    auto patch32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // The compressed size is at +20 of the directory header. The stream stays whole in the
    // archive, but the reader is told to stop 10 bytes early.
    patch32(cut_archive, cut_central + 20, static_cast<std::uint32_t>(stored_size - 10));

    const std::pair<Bytes, std::string_view> cases[] = {
        {ZipBuilder::build({wrong_crc}), "ZIP entry \"a.exe\": the CRC-32 does not match"},
        {ZipBuilder::build({longer}),
         "ZIP entry \"a.exe\": the data is larger than its header says"},
        {ZipBuilder::build({shorter}),
         "ZIP entry \"a.exe\": the data is smaller than its header says"},
        {ZipBuilder::build({stored_longer}),
         "ZIP entry \"a.exe\": a stored entry with two different sizes"},
        {ZipBuilder::build({encrypted}),
         "ZIP entry \"a.exe\": encrypted entries are not supported"},
        {bzip_archive, "ZIP entry \"a.exe\": compression method 12 is not supported"},
        {broken, "ZIP entry \"a.exe\": the compressed data is damaged (invalid block type)"},
        {cut_archive, "ZIP entry \"a.exe\": the compressed data is truncated"},
    };
    for (const auto& [archive, message] : cases) {
        // Some of these errors may come from open and others from read; read_all passes on
        // whichever comes first.
        auto all = read_all(archive);
        ASSERT_FALSE(all) << message;
        EXPECT_EQ(all.error().text, message);
    }
}

TEST(ZipReader, RefusesBrokenDirectories) {
    Bytes good = ZipBuilder::build({zip_file("a.exe", "payload"), zip_file("b.exe", "more")});
    // Overwrites bytes in a fresh copy of the good archive, at a distance counted from its end. A
    // distance of 22 - 8 is +8 in the end record, where the entry count of this volume is followed
    // by the total count. Writing 200 to both asks for at least 200 * 46 = 9200 bytes of
    // directory, while the two real entries take 2 * 51 = 102. Counts of 3 and 10 disagree, which
    // is how a split archive looks.
    auto patched = [&](std::size_t from_end, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        std::size_t at = b.size() - from_end;
        // Using at() makes a wrong distance throw instead of writing past the copy.
        for (std::uint8_t x : bytes) b.at(at++) = x;
        return b;
    };
    // The end record is the last 22 bytes: count at +10, size +12, offset +16.
    const std::pair<Bytes, std::string_view> cases[] = {
        {Bytes{}, "invalid ZIP archive: too short for an end of central directory record"},
        {Bytes(30, 0), "invalid ZIP archive: no end of central directory record"},
        {patched(22 - 8, {200, 0, 200, 0}),
         "invalid ZIP archive: the central directory is too small for its 200 entries"},
        {patched(22 - 8, {3, 0, 10, 0, 3, 0}),
         "invalid ZIP archive: archives split over several volumes are not supported"},
        {patched(22 - 12, {0xff, 0xff, 0, 0}),
         "invalid ZIP archive: the central directory lies outside the archive"},
        {patched(22 - 16, {0xff, 0xff, 0xff, 0xff}),
         "invalid ZIP archive: the ZIP64 end of central directory locator is missing"},
        // A wrong offset reads as bytes before the archive; the entries then
        // point outside it.
        {patched(22 - 16, {1, 0, 0, 0}),
         "invalid ZIP archive: entry \"b.exe\" starts outside the archive"},
    };
    for (const auto& [archive, message] : cases) {
        auto reader = ZipReader::open(archive);
        ASSERT_FALSE(reader) << message;
        EXPECT_EQ(reader.error().text, message);
    }
}

TEST(ZipReader, NeverReadsOutsideATruncatedArchive) {
    // Every cut of a real archive fails cleanly; the sanitizer build checks
    // that nothing outside the bytes is touched.
    Bytes archive = ZipBuilder::build(
        {zip_file("dir/a.exe", big_text()), zip_file("b.msi", "x", false)}, {.zip64_end = true});
    // The lengths run from 0 to one byte short of the whole, and either open or read may be what
    // fails.
    for (std::size_t n = 0; n < archive.size(); ++n) {
        Bytes cut(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(read_all(cut)) << n;
    }
    // The whole archive must read, or the failures above would prove nothing.
    EXPECT_TRUE(read_all(archive));
}

TEST(ZipReader, SinkErrorsStopTheRead) {
    Bytes archive = ZipBuilder::build({zip_file("a.exe", big_text())});
    auto reader = ZipReader::open(archive);
    ASSERT_TRUE(reader);
    // The text is large, so a reader that ignored the sink's error would have more to deliver and
    // could call it again.
    int calls = 0;
    auto read =
        reader->read(reader->entries()[0], [&](std::span<const std::uint8_t>) -> Result<void> {
            ++calls;
            return fail("disk full");
        });
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text, "disk full");
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tamri
