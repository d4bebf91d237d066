/*
 * Checks the text that release_notes_for_display makes of raw notes, comparing whole results
 * against tables. One table covers what is removed, repaired or kept, the other the length limit.
 * The two rules meet in the last rows, where the limit counts the characters left after cleaning.
 */
#include "update/release_notes.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace tamri {
namespace {

// Counts pieces, not characters: 2000 times "a\r\n" is 6000 bytes but 4000 characters once each CR
// LF has become one LF.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(ReleaseNotes, AreShownAsPlainTextWithoutControlCharacters) {
    struct Case {
        const char* name;
        std::string notes;
        // Empty optional when nothing visible is left, which differs from an empty string.
        std::optional<std::string> shown;
    };
    // The row with controls passes its length, 12, because the NUL inside would otherwise end the
    // string early. Only the escape character itself goes, so "[31m" stays as ordinary text. In
    // "d\r\r\ne" the first CR stands alone and the second belongs to the LF, which gives two line
    // breaks.
    const Case cases[] = {
        {"plain text", "Faster start.\nFewer crashes.", "Faster start.\nFewer crashes."},
        // Shown as the characters they are, never interpreted.
        {"markup", "<b>Bold</b> &amp; <a href=\"https://x.example\">link</a>",
         "<b>Bold</b> &amp; <a href=\"https://x.example\">link</a>"},
        {"every line break becomes LF", "a\r\nb\rc\nd\r\r\ne\r", "a\nb\nc\nd\n\ne\n"},
        {"C0, DEL and C1 controls", std::string("a\tb\0c\x1b[31md\x7f", 12) + "\u0085\u009f" + "e",
         "abc[31mde"},
        {"neighbours of the controls stay", "\u00a0\u00a1 \u2028~", "\u00a0\u00a1 \u2028~"},
        {"ill-formed UTF-8 is repaired", "caf\xe9 \xf0\x9f\x98", "caf\ufffd \ufffd"},
        {"nothing", "", std::nullopt},
        {"white space only", " \r\n\n  ", std::nullopt},
        {"controls only", "\x01\x02\t", std::nullopt},
        // Invisible, yet they reorder or hide what the text says: "Update
        // (fix)" should not read as something else.
        {"bidirectional embeddings, overrides and isolates",
         "a\u202ab\u202bc\u202cd\u202de\u202ef\u2066g\u2067h\u2068i\u2069j", "abcdefghij"},
        {"bidirectional marks", "a\u200eb\u200fc\u061cd", "abcd"},
        {"zero-width characters", "a\u200bb\u200cc\u200dd\u2060e\ufefff", "abcdef"},
        {"their neighbours stay", "\u200a\u2010\u2029\u2065\u206a\u061b\u061d\ufefe\uff00",
         "\u200a\u2010\u2029\u2065\u206a\u061b\u061d\ufefe\uff00"},
        {"invisible characters only", "\ufeff\u200b \u202e", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(release_notes_for_display(c.notes), c.shown) << c.name;
    }
}

TEST(ReleaseNotes, AreCutAt4000CharactersNotBytes) {
    struct Case {
        const char* name;
        std::string notes;
        std::string shown;
    };
    // Exactly 4000 characters pass unchanged; beyond that, the first 3999 are kept and the
    // ellipsis is the 4000th. The mixed row has 1001 groups of four, 4004 characters: 999 groups
    // make 3996, and three more characters reach 3999.
    const Case cases[] = {
        {"4000 ASCII", repeat("a", 4000), repeat("a", 4000)},
        {"4001 ASCII", repeat("a", 4001), repeat("a", 3999) + "\u2026"},
        {"4000 two-byte letters", repeat("\u00e9", 4000), repeat("\u00e9", 4000)},
        {"4001 four-byte characters", repeat("\U0001F600", 4001),
         repeat("\U0001F600", 3999) + "\u2026"},
        {"mixed widths at the cut", repeat("a\u00e9\u20ac\U0001F600", 1001),
         repeat("a\u00e9\u20ac\U0001F600", 999) + "a\u00e9\u20ac\u2026"},
        // Removed characters take no room; CR LF counts as one.
        {"controls do not count", repeat("a\x01", 4000), repeat("a", 4000)},
        {"invisible characters do not count", repeat("a\u200b", 4000), repeat("a", 4000)},
        {"CR LF counts once", repeat("a\r\n", 2000), repeat("a\n", 2000)},
    };
    for (const Case& c : cases) {
        std::optional<std::string> shown = release_notes_for_display(c.notes);
        ASSERT_TRUE(shown) << c.name;
        EXPECT_EQ(*shown, c.shown) << c.name;
        EXPECT_TRUE(is_valid_utf8(*shown)) << c.name;
    }
}

}  // namespace
}  // namespace tamri
