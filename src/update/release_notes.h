// Release notes as the offer dialog shows them: plain text of a bounded
// length, whatever the release host sent.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tamri {

// Counted in characters (code points), not bytes.
inline constexpr std::size_t kMaxReleaseNotesLength = 4000;
inline constexpr std::string_view kNotesCutMark = "\u2026";

// The notes as plain text: ill-formed UTF-8 repaired, every control
// character removed except line breaks (CR LF and a lone CR become LF), so
// are bidirectional controls and zero-width characters, and
// text longer than kMaxReleaseNotesLength cut so that, with a final "…", it
// is exactly that long. Markup is kept as the characters it is made of.
// None when nothing but white space is left.
std::optional<std::string> release_notes_for_display(std::string_view notes);

}  // namespace tamri
