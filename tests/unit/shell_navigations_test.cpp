#include "platform/portable/shell_navigations.h"

#include <gtest/gtest.h>

namespace tamri {
namespace {

constexpr const char* kSplash = "tamri://desktop.invalid/index.html";
constexpr const char* kEntry = "http://127.0.0.1:47821/desktop/enter?token=ab";
constexpr const char* kAgain = "http://127.0.0.1:50123/desktop/enter?token=cd";

// Everything queued while the web view was made is the shell's, however many
// there are and in whichever order the web view announces the ones it starts.
TEST(ShellNavigations, EveryQueuedAskIsTheShellsNotOnlyTheNewest) {
    ShellNavigations n;
    n.asked(kSplash);
    n.asked(kEntry);
    n.asked(kSplash);  // the engine ended: our page
    n.asked(kAgain);   // its restart
    EXPECT_TRUE(n.starting(kSplash));
    EXPECT_TRUE(n.starting(kEntry));
    EXPECT_TRUE(n.starting(kSplash));
    EXPECT_EQ(n.under_way(), kSplash);
    EXPECT_TRUE(n.starting(kAgain));
    EXPECT_FALSE(n.waiting());
    // Once announced, the same address is no longer the shell's.
    EXPECT_FALSE(n.starting(kSplash));
    EXPECT_EQ(n.under_way(), std::nullopt);
}

TEST(ShellNavigations, AnAnnouncedAskTakesTheOnesReplacedBeforeThemAlong) {
    ShellNavigations n;
    n.asked(kSplash);
    n.asked(kEntry);
    n.asked(kAgain);
    // The web view started only the last: the others never will.
    EXPECT_TRUE(n.starting(kAgain));
    EXPECT_FALSE(n.waiting());
    EXPECT_FALSE(n.starting(kSplash));
    EXPECT_FALSE(n.starting(kEntry));
}

TEST(ShellNavigations, ThePagesOwnNavigationsAreNotTheShellsAndEndTheShellsUnderWay) {
    ShellNavigations n;
    n.asked(kEntry);
    EXPECT_TRUE(n.is_asked("http://127.0.0.1:47821/desktop/enter?token=ab"));
    EXPECT_FALSE(n.is_asked(kSplash));
    EXPECT_FALSE(n.starting(kSplash));  // a link or the history
    EXPECT_TRUE(n.waiting());           // the shell's still comes
    EXPECT_TRUE(n.starting("http://127.0.0.1:47821/desktop/enter?token=ab"));
    EXPECT_EQ(n.under_way(), kEntry);
    EXPECT_FALSE(n.starting("http://127.0.0.1:47821/other"));
    EXPECT_EQ(n.under_way(), std::nullopt);
}

TEST(ShellNavigations, AddressesCompareAsTheWebViewWritesThem) {
    ShellNavigations n;
    n.asked("http://127.0.0.1:47821");
    EXPECT_TRUE(n.starting("http://127.0.0.1:47821/"));
    n.asked("TAMRI://desktop.invalid/./index.html");
    EXPECT_TRUE(n.starting(kSplash));
    n.asked("not an address");
    EXPECT_FALSE(n.starting("not  an address"));
    EXPECT_TRUE(n.starting("not an address"));
    EXPECT_FALSE(same_address("", ""));
}

TEST(ShellNavigations, ARefusedAskOrAGoneWebViewLeavesNothingBehind) {
    ShellNavigations n;
    n.asked(kSplash);
    n.asked(kEntry);
    n.asked(kEntry);
    n.refused(kEntry);  // the newest of that address
    EXPECT_EQ(n.newest_waiting(), kEntry);
    n.refused(kEntry);
    EXPECT_EQ(n.newest_waiting(), kSplash);
    n.refused(kAgain);  // never asked: nothing changes
    EXPECT_EQ(n.newest_waiting(), kSplash);
    EXPECT_TRUE(n.starting(kSplash));
    n.asked(kEntry);
    n.clear();
    EXPECT_FALSE(n.waiting());
    EXPECT_EQ(n.under_way(), std::nullopt);
    EXPECT_FALSE(n.starting(kEntry));
    n.asked(kEntry);
    EXPECT_TRUE(n.starting(kEntry));
    n.finished();
    EXPECT_EQ(n.under_way(), std::nullopt);
}

}  // namespace
}  // namespace tamri
