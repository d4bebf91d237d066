/*
 * Opens a ZIP archive held in memory and streams single entries out of it. ZipReader::open lets
 * find_directory locate the central directory from the end of the bytes, then walks its headers
 * into a list of ZipEntry, decoding names and ZIP64 values on the way. ZipReader::read takes one
 * such entry, finds its data through the local header and passes it, as stored or inflated, to the
 * sink while counting bytes and updating a CRC. The reader holds only a view of the archive, so
 * the bytes must stay in place for read as well as for open.
 */
#include "base/zip_reader.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/utf8.h"

namespace tamri {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
// The comment length is a 16-bit field; this limits how far back find_directory searches for the
// end record.
constexpr std::size_t kMaxCommentSize = 0xffff;
constexpr std::size_t kPieceSize = 64 * 1024;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagUtf8Name = 0x0800;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;

// Callers check the range first.
std::uint16_t u16(std::span<const std::uint8_t> d, std::uint64_t at) {
    // Little-endian whatever the machine: the bytes 0x50 0x4b read as 0x4b50.
    return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}
std::uint32_t u32(std::span<const std::uint8_t> d, std::uint64_t at) {
    return static_cast<std::uint32_t>(u16(d, at)) | static_cast<std::uint32_t>(u16(d, at + 2))
                                                        << 16;
}
std::uint64_t u64(std::span<const std::uint8_t> d, std::uint64_t at) {
    return static_cast<std::uint64_t>(u32(d, at)) | static_cast<std::uint64_t>(u32(d, at + 4))
                                                        << 32;
}

// Whether [at, at + size) lies inside `d`.
bool fits(std::span<const std::uint8_t> d, std::uint64_t at, std::uint64_t size) {
    // Subtracts instead of testing at + size, which could wrap around 64 bits; the first test
    // keeps the subtraction from going below zero. In 100 bytes, size 10 fits at 90 and size 11
    // does not.
    return at <= d.size() && size <= d.size() - at;
}

std::unexpected<Error> invalid(const std::string& what) {
    return fail("invalid ZIP archive: " + what);
}

std::unexpected<Error> entry_error(const ZipEntry& entry, const std::string& what) {
    return fail("ZIP entry \"" + entry.name + "\": " + what);
}

// The upper half of code page 437, the names' encoding when the UTF-8 flag
// is not set.
constexpr const char* kCp437High[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

// Returns the name in UTF-8 or fails. Only a name that carries the flag can fail; an unflagged one
// always decodes, because each byte has a code page 437 character.
Result<std::string> decode_name(std::span<const std::uint8_t> raw, bool utf8_flag) {
    std::string name(raw.begin(), raw.end());
    if (utf8_flag) {
        if (!is_valid_utf8(name)) return invalid("an entry name marked UTF-8 is not UTF-8");
        return name;
    }
    // Many writers store UTF-8 without setting the flag; code page 437 is
    // the fallback for names that are not UTF-8.
    if (is_valid_utf8(name)) return name;
    std::string out;
    // Bytes from 0x80 up become two or three bytes of UTF-8: 0x81 takes kCp437High[1], "ü".
    for (std::uint8_t c : raw)
        out += c < 0x80 ? std::string(1, static_cast<char>(c)) : kCp437High[c - 0x80];
    return out;
}

// Where the headers lie, as positions in the whole span given to open, prefix included.
struct Directory {
    std::uint64_t start = 0;  // of the central directory
    // Exclusive: the position of the end record, or of the ZIP64 end record when there is one.
    std::uint64_t end = 0;
    std::uint64_t entries = 0;
    std::uint64_t prefix = 0;  // bytes before the archive proper (a marker or a stub)
};

// Reads the end record, lets a ZIP64 record replace its values, and checks them before anything is
// derived from them. The start is counted back from the directory's end, not taken from the
// declared offset, so bytes in front of the archive do no harm; the difference between the two
// becomes the prefix.
Result<Directory> find_directory(std::span<const std::uint8_t> d) {
    if (d.size() < kEndSize) return invalid("too short for an end of central directory record");
    std::optional<std::uint64_t> end;
    std::uint64_t lowest =
        d.size() - kEndSize > kMaxCommentSize ? d.size() - kEndSize - kMaxCommentSize : 0;
    // The condition decrements pos before the body runs, hence the + 1: for 100 bytes the first
    // position tried is 78 and the last is 0. Searching backwards takes the record nearest the
    // end.
    for (std::uint64_t pos = d.size() - kEndSize + 1; pos-- > lowest;) {
        // Signature bytes can also occur by chance, so the comment length read at this position
        // must fit in what follows. Bytes after the comment are accepted.
        if (u32(d, pos) == kEndSignature && pos + kEndSize + u16(d, pos + 20) <= d.size()) {
            end = pos;
            break;
        }
    }
    if (!end) return invalid("no end of central directory record");

    std::uint64_t disk = u16(d, *end + 4);
    std::uint64_t directory_disk = u16(d, *end + 6);
    std::uint64_t entries_here = u16(d, *end + 8);
    std::uint64_t entries = u16(d, *end + 10);
    std::uint64_t size = u32(d, *end + 12);
    std::uint64_t offset = u32(d, *end + 16);
    std::uint64_t directory_end = *end;
    // A field at its largest value says that the real one is in the ZIP64 record; without a
    // locator the archive is then refused.
    bool needs_zip64 = disk == 0xffff || directory_disk == 0xffff || entries_here == 0xffff ||
                       entries == 0xffff || size == 0xffffffff || offset == 0xffffffff;

    // A locator directly before the end record is followed even when no field is at its limit.
    if (*end >= kZip64LocatorSize && u32(d, *end - kZip64LocatorSize) == kZip64LocatorSignature) {
        std::uint64_t locator = *end - kZip64LocatorSize;
        if (u32(d, locator + 4) != 0 || u32(d, locator + 16) > 1) {
            return invalid("archives split over several volumes are not supported");
        }
        // The record sits where the locator says or, when the archive has a
        // prefix, right before the locator.
        std::uint64_t declared = u64(d, locator + 8);
        std::uint64_t record;
        // The distance test also ensures that the whole 56-byte record lies before the locator, so
        // the fixed-offset reads below stay in range.
        if (declared <= locator && locator - declared >= kZip64EndSize &&
            u32(d, declared) == kZip64EndSignature) {
            record = declared;
        } else if (locator >= kZip64EndSize &&
                   u32(d, locator - kZip64EndSize) == kZip64EndSignature) {
            record = locator - kZip64EndSize;
        } else {
            return invalid("the ZIP64 end of central directory record is missing");
        }
        disk = u32(d, record + 16);
        directory_disk = u32(d, record + 20);
        entries_here = u64(d, record + 24);
        entries = u64(d, record + 32);
        size = u64(d, record + 40);
        offset = u64(d, record + 48);
        // The ZIP64 record stands between the directory and the end record, so the directory ends
        // where that record starts.
        directory_end = record;
    } else if (needs_zip64) {
        return invalid("the ZIP64 end of central directory locator is missing");
    }

    if (disk != 0 || directory_disk != 0 || entries_here != entries) {
        return invalid("archives split over several volumes are not supported");
    }
    // Testing size first keeps directory_end - size from wrapping, and the offset test does the
    // same for the prefix computed at the end.
    if (size > directory_end || offset > directory_end - size) {
        return invalid("the central directory lies outside the archive");
    }
    // Each entry takes at least 46 bytes, so 460 bytes can hold at most 10. This keeps the reserve
    // in open in proportion to the archive, whatever count is declared.
    if (entries > size / kCentralHeaderSize) {
        return invalid("the central directory is too small for its " + std::to_string(entries) +
                       " entries");
    }
    // With the directory ending at 1000, a size of 200 and an offset of 700, it starts at 800 and
    // the prefix is 100.
    return Directory{directory_end - size, directory_end, entries, directory_end - size - offset};
}

// Values of 0xffffffff (0xffff for the disk) stand for the ZIP64 extra
// field's 8-byte (4-byte) values, present in this order.
Result<void> apply_zip64_extra(std::span<const std::uint8_t> extra, ZipEntry& entry,
                               std::uint64_t& disk) {
    // Noted before any value is replaced. With none of them needed, the extra field is not looked
    // at, even if it is malformed.
    bool need_size = entry.uncompressed_size == 0xffffffff;
    bool need_compressed = entry.compressed_size == 0xffffffff;
    bool need_offset = entry.local_header == 0xffffffff;
    bool need_disk = disk == 0xffff;
    if (!need_size && !need_compressed && !need_offset && !need_disk) return {};
    std::uint64_t at = 0;
    // at never passes extra.size(), since each block's size is checked before it is stepped over;
    // the subtraction therefore cannot wrap.
    while (extra.size() - at >= 4) {
        std::uint16_t id = u16(extra, at);
        std::uint16_t size = u16(extra, at + 2);
        at += 4;
        if (size > extra.size() - at) break;
        if (id == 0x0001) {
            auto field = extra.subspan(at, size);
            std::uint64_t p = 0;
            auto take = [&](std::uint64_t& value, std::uint64_t width) {
                if (field.size() - p < width) return false;
                value = width == 8 ? u64(field, p) : u32(field, p);
                p += width;
                return true;
            };
            // Only needed values take up room in the block: if the offset alone is at its limit,
            // it is read from the first 8 bytes. The order of these tests is the order of the
            // fields and must stay.
            if ((need_size && !take(entry.uncompressed_size, 8)) ||
                (need_compressed && !take(entry.compressed_size, 8)) ||
                (need_offset && !take(entry.local_header, 8)) || (need_disk && !take(disk, 4))) {
                break;
            }
            return {};
        }
        at += size;
    }
    return invalid("entry \"" + entry.name + "\" lacks its ZIP64 sizes");
}

// Releases what zlib allocated for the stream but not the z_stream itself, which has its own
// owner.
struct InflateEnd {
    void operator()(z_stream* s) const { inflateEnd(s); }
};

}  // namespace

Result<ZipReader> ZipReader::open(std::span<const std::uint8_t> archive) {
    auto directory = find_directory(archive);
    if (!directory) return std::unexpected(directory.error());

    ZipReader reader;
    reader.archive_ = archive;
    // The count was checked against the directory's size in find_directory.
    reader.entries_.reserve(directory->entries);
    std::uint64_t at = directory->start;
    for (std::uint64_t i = 0; i < directory->entries; ++i) {
        if (directory->end - at < kCentralHeaderSize ||
            u32(archive, at) != kCentralHeaderSignature) {
            return invalid("central directory entry " + std::to_string(i + 1) + " is damaged");
        }
        std::uint16_t made_by = u16(archive, at + 4);
        std::uint64_t name_size = u16(archive, at + 28);
        std::uint64_t extra_size = u16(archive, at + 30);
        std::uint64_t comment_size = u16(archive, at + 32);
        // Checked before the name and extra field are sliced out; it also keeps at from passing
        // directory->end, on which the subtractions in this loop rely.
        if (directory->end - at - kCentralHeaderSize < name_size + extra_size + comment_size) {
            return invalid("central directory entry " + std::to_string(i + 1) + " is damaged");
        }
        ZipEntry entry;
        entry.flags = u16(archive, at + 8);
        entry.method = u16(archive, at + 10);
        entry.crc32 = u32(archive, at + 16);
        entry.compressed_size = u32(archive, at + 20);
        entry.uncompressed_size = u32(archive, at + 24);
        // Held in 64 bits outside the entry because apply_zip64_extra may replace the 16-bit value
        // with a 4-byte one.
        std::uint64_t disk = u16(archive, at + 34);
        // A Unix symbolic link with mode 0xa1ff has that value in the upper 16 bits; masked with
        // 0xf000 it gives 0xa000.
        std::uint32_t external = u32(archive, at + 38);
        entry.local_header = u32(archive, at + 42);

        auto name = decode_name(archive.subspan(at + kCentralHeaderSize, name_size),
                                entry.flags & kFlagUtf8Name);
        if (!name) return std::unexpected(name.error());
        entry.name = std::move(*name);
        // Must run before the offset is checked, as 0xffffffff may still stand in its place.
        auto extended = apply_zip64_extra(
            archive.subspan(at + kCentralHeaderSize + name_size, extra_size), entry, disk);
        if (!extended) return std::unexpected(extended.error());
        if (disk != 0) return invalid("archives split over several volumes are not supported");

        // The right side is the directory's declared offset, counted like local_header from the
        // start of the archive proper. Comparing before the prefix is added also means that the
        // addition cannot overflow.
        if (entry.local_header > directory->start - directory->prefix) {
            return invalid("entry \"" + entry.name + "\" starts outside the archive");
        }
        entry.local_header += directory->prefix;
        entry.is_directory = entry.name.ends_with('/') || entry.name.ends_with('\\');
        // Unix modes live in the upper half of the external attributes.
        entry.is_symlink = (made_by >> 8) == 3 && ((external >> 16) & 0xf000) == 0xa000;
        reader.entries_.push_back(std::move(entry));
        at += kCentralHeaderSize + name_size + extra_size + comment_size;
    }
    return reader;
}

// Checks the entry against the archive again before touching its data. Every piece goes through
// deliver, and the total size and CRC can only be judged after the last one, so a sink must not
// treat its pieces as final until this returns success.
Result<void> ZipReader::read(const ZipEntry& entry, const ZipSink& sink) const {
    if (entry.flags & kFlagEncrypted)
        return entry_error(entry, "encrypted entries are not supported");
    if (entry.method != kMethodStored && entry.method != kMethodDeflated) {
        return entry_error(
            entry, "compression method " + std::to_string(entry.method) + " is not supported");
    }
    const auto& d = archive_;
    if (!fits(d, entry.local_header, kLocalHeaderSize) ||
        u32(d, entry.local_header) != kLocalHeaderSignature) {
        return entry_error(entry, "the local header is missing");
    }
    // The local header has its own name and extra lengths, which may differ from those in the
    // central directory, so they are read here. The sizes and CRC come from the entry.
    std::uint64_t start = entry.local_header + kLocalHeaderSize + u16(d, entry.local_header + 26) +
                          u16(d, entry.local_header + 28);
    if (!fits(d, start, entry.compressed_size)) {
        return entry_error(entry, "the data runs past the end of the archive");
    }
    auto input = d.subspan(start, entry.compressed_size);

    std::uint64_t produced = 0;
    uLong crc = crc32_z(0, nullptr, 0);
    auto deliver = [&](std::span<const std::uint8_t> piece) -> Result<void> {
        // Tested before the sink is called, so it never receives more than uncompressed_size
        // bytes; produced stays within that limit and the subtraction cannot wrap.
        if (piece.size() > entry.uncompressed_size - produced) {
            return entry_error(entry, "the data is larger than its header says");
        }
        produced += piece.size();
        crc = crc32_z(crc, piece.data(), piece.size());
        return sink(piece);
    };

    if (entry.method == kMethodStored) {
        if (entry.compressed_size != entry.uncompressed_size) {
            return entry_error(entry, "a stored entry with two different sizes");
        }
        // 150000 bytes go out as 65536, 65536 and 18928. An empty entry never calls the sink.
        for (std::uint64_t off = 0; off < input.size(); off += kPieceSize) {
            auto done = deliver(
                input.subspan(off, std::min<std::uint64_t>(kPieceSize, input.size() - off)));
            if (!done) return done;
        }
    } else {
        auto stream = std::make_unique<z_stream>();
        // Negative window bits select raw deflate data, with no zlib header or checksum, which is
        // how ZIP stores it.
        if (inflateInit2(stream.get(), -MAX_WBITS) != Z_OK) {
            return entry_error(entry, "the decompressor could not be set up");
        }
        // Declared after stream, so it is destroyed first and inflateEnd still finds a live
        // z_stream on every return path.
        std::unique_ptr<z_stream, InflateEnd> guard(stream.get());
        std::vector<std::uint8_t> out(kPieceSize);
        std::uint64_t fed = 0;
        // An input of 3 GiB is handed over in three rounds; fed counts what zlib has been given,
        // not what it has consumed.
        auto refill = [&] {
            // zlib counts input in 32-bit units.
            std::uint64_t n = std::min<std::uint64_t>(input.size() - fed, 1u << 30);
            stream->next_in = input.data() + fed;
            stream->avail_in = static_cast<uInt>(n);
            fed += n;
        };
        refill();
        while (true) {
            stream->next_out = out.data();
            stream->avail_out = static_cast<uInt>(out.size());
            int rc = inflate(stream.get(), Z_NO_FLUSH);
            // Output is delivered before rc is looked at, because the call that reports the
            // stream's end can also produce the last bytes.
            std::size_t have = out.size() - stream->avail_out;
            if (have > 0) {
                auto done = deliver({out.data(), have});
                if (!done) return done;
            }
            if (rc == Z_STREAM_END) break;
            if (rc == Z_OK || rc == Z_BUF_ERROR) {
                // Running out of input is an error only once the whole entry has been fed; until
                // then the next round is supplied.
                if (stream->avail_in == 0 && fed < input.size()) {
                    refill();
                    continue;
                }
                // Z_OK may just mean that the output buffer filled up, so inflate is called again;
                // with no input left and nothing more to write, it then answers Z_BUF_ERROR.
                if (rc == Z_OK) continue;
                return entry_error(entry, "the compressed data is truncated");
            }
            return entry_error(entry,
                               std::string("the compressed data is damaged") +
                                   (stream->msg ? std::string(" (") + stream->msg + ")" : ""));
        }
        // The deflate stream marks its own end, which has to fall exactly on the last compressed
        // byte.
        if (stream->avail_in != 0 || fed != input.size()) {
            return entry_error(entry, "the compressed data ends before its recorded size");
        }
    }
    // deliver has already ruled out too much data, so a difference here means too little.
    if (produced != entry.uncompressed_size) {
        return entry_error(entry, "the data is smaller than its header says");
    }
    if (crc != entry.crc32) return entry_error(entry, "the CRC-32 does not match");
    return {};
}

}  // namespace tamri
