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

// C0, DEL and C1 (U+0080..U+009F, written C2 80..C2 9F).
bool is_control(std::string_view character) {
    const auto lead = static_cast<std::uint8_t>(character[0]);
    if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
    return lead == 0xC2 && static_cast<std::uint8_t>(character[1]) < 0xA0;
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
        } else if (character != "\n" && is_control(character)) {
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
