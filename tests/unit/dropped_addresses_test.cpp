/*
 * Follows drags through DroppedAddresses: addresses are noted while the drag is under way,
 * dropped() arms them, and takes() then recognises the load that the drop causes.
 */
#include "platform/portable/dropped_addresses.h"

#include <gtest/gtest.h>

namespace tamri {
namespace {

TEST(DroppedAddresses, ADropsLoadIsKnownOnceAndOnlyAfterTheDrop) {
    DroppedAddresses drag;
    drag.note_uri_list(
        "# from a file manager\r\nfile:///home/u/a%20b.txt\r\n"
        "HTTPS://Example.COM/x\r\n");
    EXPECT_FALSE(drag.takes("file:///home/u/a%20b.txt"));  // still being dragged
    drag.dropped();
    // A miss does not use up the drop: the right address is still taken on the next line.
    EXPECT_FALSE(drag.takes("https://example.com/other"));
    EXPECT_TRUE(drag.takes("https://example.com/x"));   // as the web view writes it
    EXPECT_FALSE(drag.takes("https://example.com/x"));  // and never again
    // This address was in the same drag but was never taken; one match ends the whole drop.
    EXPECT_FALSE(drag.takes("file:///home/u/a%20b.txt"));

    // A new drag starts afresh, whatever the last one held.
    drag.note_uri_list("data:text/html,hi\n");
    drag.dropped();
    // Clearing after the drop disarms it too, so a late load no longer matches.
    drag.clear();
    EXPECT_FALSE(drag.takes("data:text/html,hi"));
    drag.note_address_and_title("http://127.0.0.1:47821/chat\nThe chat");
    drag.dropped();
    EXPECT_FALSE(drag.takes("The chat"));
    EXPECT_TRUE(drag.takes("http://127.0.0.1:47821/chat"));
}

TEST(DroppedAddresses, AScriptAddressAnywhereInTheDragIsSeen) {
    struct Case {
        std::string uri_list;
        std::string address_and_title;
        bool script;
    };
    const Case cases[] = {
        {"javascript:alert(1)\r\n", "", true},
        {"https://example.com/\r\nJavaScript:alert(1)\r\n", "", true},
        {"", "  javascript:alert(1)\ntitle", true},
        {"java\tscript:alert(1)\n", "", true},  // the parser drops the tab, as browsers do
        {"\x01javascript:alert(1)\n", "", true},
        {"# javascript:alert(1)\nhttps://example.com/\n", "", false},  // a comment
        {"https://example.com/?javascript:alert(1)\n", "", false},
        {"file:///tmp/javascript:notes.txt\n", "", false},
        {"", "https://example.com/\njavascript:alert(1)", false},  // a title
    };
    for (const Case& c : cases) {
        // dropped() is not called, so the answer must be there while the drag is still going on.
        // Noting an empty second text must not wipe out a script seen in the first.
        DroppedAddresses drag;
        drag.note_uri_list(c.uri_list);
        drag.note_address_and_title(c.address_and_title);
        EXPECT_EQ(drag.carries_script(), c.script) << c.uri_list << c.address_and_title;
    }
}

}  // namespace
}  // namespace tamri
