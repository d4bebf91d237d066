// Builds ZIP archives byte by byte, so tests can make the damaged and
// hostile ones that no archiver writes.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamri::testing {

// One archive member. The overrides for CRC and size change only what the headers claim; the data
// is still written as it is.
struct ZipBuildEntry {
    std::string name;
    std::vector<std::uint8_t> data;
    bool deflate = true;
    std::uint16_t made_by = 0x031e;           // Unix, version 3.0
    std::uint32_t external = 0100644u << 16;  // a regular file, rw-r--r--
    // Written unchanged to both headers. Setting a bit does not alter how the data or the headers
    // are laid out.
    std::uint16_t flags = 0;
    std::optional<std::uint32_t> crc;                // a wrong CRC on purpose
    std::optional<std::uint64_t> uncompressed_size;  // a wrong size on purpose
    bool zip64 = false;                              // sizes and offset in the ZIP64 extra field
};

struct ZipBuildOptions {
    std::vector<std::uint8_t> prefix;  // bytes before the archive; offsets exclude them
    bool zip64_end = false;            // ZIP64 end record and locator
};

// Writes the local headers and data straight to the output while collecting the central directory
// in a second buffer, because the directory must follow the last member and needs each member's
// offset.
class ZipBuilder {
  public:
    static std::vector<std::uint8_t> build(const std::vector<ZipBuildEntry>& entries,
                                           const ZipBuildOptions& options = {}) {
        ZipBuilder b;
        b.out_ = options.prefix;
        // Offsets are counted from here. With a prefix of 100 bytes the first local header lies at
        // byte 100 of the output but is recorded as offset 0.
        std::size_t base = options.prefix.size();
        std::vector<std::uint8_t> central;
        for (const auto& e : entries) {
            std::vector<std::uint8_t> stored = e.deflate ? deflate_raw(e.data) : e.data;
            // The CRC covers the uncompressed data, as the format asks, whether or not the member
            // is deflated.
            std::uint32_t crc = e.crc.value_or(static_cast<std::uint32_t>(
                crc32(0, e.data.data(), static_cast<uInt>(e.data.size()))));
            std::uint64_t usize = e.uncompressed_size.value_or(e.data.size());
            std::uint64_t offset = b.out_.size() - base;
            std::vector<std::uint8_t> extra;
            if (e.zip64) {
                // ZIP64 extra field: id 1, then a length of 24 for the three 8-byte values that
                // follow. Their order is fixed by the format: uncompressed size, compressed size,
                // offset.
                put16(extra, 1);
                put16(extra, 24);
                put64(extra, usize);
                put64(extra, stored.size());
                put64(extra, offset);
            }
            std::uint16_t method = e.deflate ? 8 : 0;
            // Local header.
            put32(b.out_, 0x04034b50);
            put16(b.out_, 45);
            put16(b.out_, e.flags);
            put16(b.out_, method);
            put32(b.out_, 0);  // time and date
            put32(b.out_, crc);
            // All ones in a 32-bit size means that the real value is in the ZIP64 extra field.
            put32(b.out_, e.zip64 ? 0xffffffff : static_cast<std::uint32_t>(stored.size()));
            put32(b.out_, e.zip64 ? 0xffffffff : static_cast<std::uint32_t>(usize));
            put16(b.out_, static_cast<std::uint16_t>(e.name.size()));
            // The local header has no extra field; the ZIP64 values go only into the central
            // record.
            put16(b.out_, 0);
            append(b.out_, e.name);
            b.out_.insert(b.out_.end(), stored.begin(), stored.end());
            // Central directory record.
            put32(central, 0x02014b50);
            put16(central, e.made_by);
            put16(central, 45);
            put16(central, e.flags);
            put16(central, method);
            put32(central, 0);
            put32(central, crc);
            put32(central, e.zip64 ? 0xffffffff : static_cast<std::uint32_t>(stored.size()));
            put32(central, e.zip64 ? 0xffffffff : static_cast<std::uint32_t>(usize));
            put16(central, static_cast<std::uint16_t>(e.name.size()));
            put16(central, static_cast<std::uint16_t>(extra.size()));
            put16(central, 0);  // comment
            put16(central, 0);  // disk
            put16(central, 0);  // internal attributes
            put32(central, e.external);
            // The offset gets the same marker as the sizes, since the extra field holds all three
            // values.
            put32(central, e.zip64 ? 0xffffffff : static_cast<std::uint32_t>(offset));
            append(central, e.name);
            central.insert(central.end(), extra.begin(), extra.end());
        }
        // Taken before the directory is appended, so it is the offset of the first central record,
        // or of the end record when there are no entries.
        std::uint64_t directory_offset = b.out_.size() - base;
        b.out_.insert(b.out_.end(), central.begin(), central.end());
        if (options.zip64_end) {
            // The position of the ZIP64 end record, needed by the locator written after it.
            std::uint64_t record = b.out_.size() - base;
            put32(b.out_, 0x06064b50);
            // The record's length without its signature and this field: 2 + 2 + 4 + 4 + 4 × 8 =
            // 44.
            put64(b.out_, 44);
            put16(b.out_, 45);
            put16(b.out_, 45);
            put32(b.out_, 0);
            put32(b.out_, 0);
            put64(b.out_, entries.size());
            put64(b.out_, entries.size());
            put64(b.out_, central.size());
            put64(b.out_, directory_offset);
            // The locator has a fixed size and stands directly before the normal end record, which
            // is how a reader finds the ZIP64 record while searching from the end.
            put32(b.out_, 0x07064b50);
            put32(b.out_, 0);
            put64(b.out_, record);
            put32(b.out_, 1);
        }
        put32(b.out_, 0x06054b50);
        put16(b.out_, 0);
        put16(b.out_, 0);
        // With a ZIP64 end record the counts, size and offset here are all ones, sending the
        // reader to the 64-bit values.
        put16(b.out_, options.zip64_end ? 0xffff : static_cast<std::uint16_t>(entries.size()));
        put16(b.out_, options.zip64_end ? 0xffff : static_cast<std::uint16_t>(entries.size()));
        put32(b.out_, options.zip64_end ? 0xffffffff : static_cast<std::uint32_t>(central.size()));
        put32(b.out_,
              options.zip64_end ? 0xffffffff : static_cast<std::uint32_t>(directory_offset));
        put16(b.out_, 0);
        return b.out_;
    }

    static std::vector<std::uint8_t> deflate_raw(const std::vector<std::uint8_t>& data) {
        z_stream s{};
        // Negative window bits give a raw deflate stream without zlib header and checksum, which
        // is the form ZIP stores.
        deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // deflateBound gives the worst-case size, so one call with Z_FINISH completes the stream;
        // the buffer is then cut to the bytes really written.
        std::vector<std::uint8_t> out(deflateBound(&s, static_cast<uLong>(data.size())));
        s.next_in = const_cast<Bytef*>(data.data());
        s.avail_in = static_cast<uInt>(data.size());
        s.next_out = out.data();
        s.avail_out = static_cast<uInt>(out.size());
        deflate(&s, Z_FINISH);
        out.resize(s.total_out);
        deflateEnd(&s);
        return out;
    }

  private:
    static void put16(std::vector<std::uint8_t>& v, std::uint64_t x) {
        // The casts keep the low byte, so values go out little-endian: 0x031e becomes 1e 03. The
        // wider writers build on this one, low half first.
        v.push_back(static_cast<std::uint8_t>(x));
        v.push_back(static_cast<std::uint8_t>(x >> 8));
    }
    static void put32(std::vector<std::uint8_t>& v, std::uint64_t x) {
        put16(v, x);
        put16(v, x >> 16);
    }
    static void put64(std::vector<std::uint8_t>& v, std::uint64_t x) {
        put32(v, x);
        put32(v, x >> 32);
    }
    static void append(std::vector<std::uint8_t>& v, std::string_view s) {
        v.insert(v.end(), s.begin(), s.end());
    }

    std::vector<std::uint8_t> out_;
};

// A member with correct headers: CRC and size stay unset, so the builder computes them from the
// text.
inline ZipBuildEntry zip_file(std::string name, std::string_view text, bool deflate = true) {
    ZipBuildEntry e;
    e.name = std::move(name);
    e.data.assign(text.begin(), text.end());
    e.deflate = deflate;
    return e;
}

}  // namespace tamri::testing
