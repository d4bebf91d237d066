// A reader for ZIP archives held in memory: stored and deflated entries,
// ZIP64 where the sizes need it, one volume. Nothing from the headers is
// trusted: every offset and size is checked against the archive's bounds,
// and contents are streamed, so no allocation follows a declared size.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace tamri {

struct ZipEntry {
    std::string name;  // as stored ('/' or '\' separated), in UTF-8
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header = 0;  // position in the archive
    bool is_directory = false;
    bool is_symlink = false;
};

// Receives an entry's contents piece by piece.
using ZipSink = std::function<Result<void>(std::span<const std::uint8_t>)>;

class ZipReader {
  public:
    // Reads the central directory. `archive` must outlive the reader.
    static Result<ZipReader> open(std::span<const std::uint8_t> archive);

    const std::vector<ZipEntry>& entries() const { return entries_; }

    // Streams the contents of `entry` into `sink`; fails when the data does
    // not match the entry's sizes or CRC-32 (after some pieces may have been
    // delivered).
    Result<void> read(const ZipEntry& entry, const ZipSink& sink) const;

  private:
    std::span<const std::uint8_t> archive_;
    std::vector<ZipEntry> entries_;
};

}  // namespace tamri
