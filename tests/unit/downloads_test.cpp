/*
 * Checks download_allowed, which decides from the address of the page shown and the address of the
 * download, and refuses when either belongs to the tamri scheme.
 */
#include "platform/portable/downloads.h"

#include <gtest/gtest.h>

namespace tamri {
namespace {

TEST(Downloads, NoneStartFromOurPagesOrOfOurScheme) {
    struct Case {
        std::string page;
        std::string download;
        bool allowed;
    };
    const Case cases[] = {
        {"http://127.0.0.1:47821/", "http://127.0.0.1:47821/export.csv", true},
        {"http://127.0.0.1:47821/", "blob:http://127.0.0.1:47821/0b7a-11", true},
        {"http://127.0.0.1:47821/", "data:text/plain,hello", true},
        {"", "http://127.0.0.1:47821/export.csv", true},  // no page shown yet
        {"tamri://desktop.invalid/index.html", "http://127.0.0.1:47821/export.csv", false},
        {"tamri://desktop.invalid/index.html", "data:text/plain,hello", false},
        {"TAMRI://desktop.invalid/recovery.html", "blob:tamri://desktop.invalid/0b7a-11", false},
        {"http://127.0.0.1:47821/", "tamri://desktop.invalid/index.html", false},
        {"http://127.0.0.1:47821/", "blob:tamri://desktop.invalid/0b7a-11", false},
        {"http://127.0.0.1:47821/", "BLOB:Tamri://desktop.invalid/0b7a-11", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(download_allowed(c.page, c.download), c.allowed) << c.page << " " << c.download;
}

}  // namespace
}  // namespace tamri
