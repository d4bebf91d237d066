// The one release version the user asked not to be reminded of, kept in a
// file of the application data folder. Only background checks heed it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tamri {

inline constexpr std::string_view kSkippedVersionFile = "skipped-version";

class SkippedVersion {
  public:
    // `file`: where the version is kept; none keeps nothing.
    explicit SkippedVersion(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

    // The version text; none when nothing is skipped or the file cannot be
    // read.
    std::optional<std::string> read() const;
    // Replaces the file whole: a new one is written beside it and renamed
    // over it, so a reader never sees half a version.
    Result<void> save(std::string_view version) const;
    // Nothing skipped any more; a file already gone is fine.
    Result<void> clear() const;

  private:
    std::optional<std::filesystem::path> file_;
};

}  // namespace tamri
