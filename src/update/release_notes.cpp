#include "update/release_notes.h"

#include <cstdint>

#include "base/utf8.h"

namespace tamri {
namespace {

// Bytes of the sequence that starts with `lead` (the text is well-formed).
std::size_t sequence_length(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// The code point of one well-formed sequence.
char32_t code_point(std::string_view character) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(character[i]); };
    switch (character.size()) {
        case 1:
            return byte(0);
        case 2:
            return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
        case 3:
            return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
        default:
            return (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
                   (byte(3) & 0x3Fu);
    }
}

// C0, DEL and C1, and the invisible characters that change how the rest
// reads: bidirectional marks, embeddings, overrides and isolates, which can
// make a text display in another order than it is written, and zero-width
// characters.
bool is_removed(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) ||  // C0, DEL, C1
           c == 0x061C ||                           // Arabic letter mark
           (c >= 0x200B && c <= 0x200F) ||          // zero-width space, (non-)joiner, LRM, RLM
           (c >= 0x202A && c <= 0x202E) ||          // embeddings and overrides
           c == 0x2060 ||                           // word joiner
           (c >= 0x2066 && c <= 0x2069) ||          // isolates
           c == 0xFEFF;                             // zero-width no-break space
}

}  // namespace

std::optional<std::string> release_notes_for_display(std::string_view notes) {
    const std::string text = to_valid_utf8(notes);
    std::string out;
    out.reserve(text.size() < 4 * kMaxReleaseNotesLength ? text.size()
                                                         : 4 * kMaxReleaseNotesLength);
    std::size_t characters = 0;
    // Where the text stood one character short of the limit: a cut goes
    // there, so the mark still fits.
    std::size_t cut_at = std::string::npos;
    bool only_space = true;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequence_length(static_cast<std::uint8_t>(text[i]));
        std::string_view character(text.data() + i, n);
        i += n;
        if (character == "\r") {
            if (i < text.size() && text[i] == '\n')
                continue;  // the LF that follows stands for both
            character = "\n";
        } else if (character != "\n" && is_removed(code_point(character))) {
            continue;
        }
        if (characters == kMaxReleaseNotesLength - 1) cut_at = out.size();
        if (characters == kMaxReleaseNotesLength) {
            out.resize(cut_at);
            out += kNotesCutMark;
            break;
        }
        out += character;
        ++characters;
        if (character != " " && character != "\n") only_space = false;
    }
    if (only_space) return std::nullopt;
    return out;
}

}  // namespace tamri
