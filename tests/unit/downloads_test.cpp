/*
 * Checks download_allowed(), which decides from the page shown, the download's address and the
 * engine's port whether a download may start.
 */
#include "platform/portable/downloads.h"

#include <gtest/gtest.h>

namespace tamri {
namespace {

// Only the engine's own downloads ask where to go; our pages start none,
// and nothing of our scheme is ever saved.
TEST(Downloads, OnlyTheEnginesOwnStart) {
    struct Case {
        std::string page;
        std::string download;
        bool allowed;
    };
    // The engine listens on 47821 here, and host and port must both match. A blob: address carries
    // its maker's origin after the prefix and is judged by that. A data: address has no origin, so
    // the page decides: it passes from the engine's page and is refused with no page or another
    // one. Schemes are compared without regard to case.
    const Case cases[] = {
        {"http://127.0.0.1:47821/", "http://127.0.0.1:47821/export.csv", true},
        {"http://127.0.0.1:47821/", "blob:http://127.0.0.1:47821/0b7a-11", true},
        {"http://127.0.0.1:47821/", "data:text/plain,hello", true},
        {"", "http://127.0.0.1:47821/export.csv", true},  // no page shown yet
        {"http://127.0.0.1:47821/", "blob:http://127.0.0.2:8099/0b7a-11", false},
        {"http://127.0.0.1:47821/", "http://127.0.0.2:8099/attachment", false},
        {"http://127.0.0.1:47821/", "http://127.0.0.1:8099/attachment", false},
        {"http://127.0.0.1:47821/", "https://example.com/file.zip", false},
        {"http://127.0.0.1:47821/", "blob:https://example.com/0b7a-11", false},
        {"http://127.0.0.1:8099/", "data:text/plain,hello", false},
        {"", "data:text/plain,hello", false},
        {"tamri://desktop.invalid/index.html", "http://127.0.0.1:47821/export.csv", false},
        {"tamri://desktop.invalid/index.html", "data:text/plain,hello", false},
        {"TAMRI://desktop.invalid/recovery.html", "blob:tamri://desktop.invalid/0b7a-11", false},
        {"http://127.0.0.1:47821/", "tamri://desktop.invalid/index.html", false},
        {"http://127.0.0.1:47821/", "blob:tamri://desktop.invalid/0b7a-11", false},
        {"http://127.0.0.1:47821/", "BLOB:Tamri://desktop.invalid/0b7a-11", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(download_allowed(c.page, c.download, 47821), c.allowed)
            << c.page << " " << c.download;
    // Without an engine nothing is the engine's.
    EXPECT_FALSE(download_allowed("http://127.0.0.1:47821/", "http://127.0.0.1:47821/a", {}));
}

}  // namespace
}  // namespace tamri
