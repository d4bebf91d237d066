// Files and folders of the program's own, which no other account of the
// machine may read: made owner-only from the start (a file narrowed after it
// is opened leaves a gap in which another account can open it too), and
// small files read without ever waiting on what was put in their place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tamri {

// A file open for appending; closed when it goes. Errors carry the system's
// reason only; the caller names the file.
class AppendFile {
  public:
    virtual ~AppendFile() = default;
    // What it held when opened, and what was written since.
    virtual std::uint64_t size() const = 0;
    virtual Result<void> write(std::string_view bytes) = 0;
};

// Opens `path` to append to it, made owner-only when it is created.
// Anything but a regular file there (a folder, a pipe, a device) is refused
// at once.
Result<std::unique_ptr<AppendFile>> open_private_append(const std::filesystem::path& path);

// Makes `folder` and whatever parents it lacks. Linux: each folder made is
// owner-only (mode 0700) from the start, and `folder` itself is narrowed to
// that when it exists wider. Windows: folders take the access of the one
// they are made in; the user's profile folders are the user's own.
Result<void> make_private_folder(const std::filesystem::path& folder);

// The bytes of the regular file at `file`; none when it is missing, is
// anything else (a pipe, a device, a folder), cannot be read or holds more
// than `max_bytes`. Never waits for a writer.
std::optional<std::string> read_regular_file(const std::filesystem::path& file,
                                             std::size_t max_bytes);

}  // namespace tamri
