#include "platform/portable/content_process_recovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamri {
namespace {

using namespace std::chrono_literals;
using Action = ContentProcessAction;

TEST(ContentProcessRecovery, ReloadsOnceThenShowsOurPageWhileEndsComeWithinAMinute) {
    struct Case {
        const char* name;
        std::vector<std::chrono::seconds> ends;  // since the first page loaded
        std::vector<Action> expected;
    };
    const Case cases[] = {
        {"one end", {10s}, {Action::reload_page}},
        {"again within the minute", {10s, 69s}, {Action::reload_page, Action::show_recovery_page}},
        {"again on the minute", {10s, 70s}, {Action::reload_page, Action::reload_page}},
        {"again much later", {10s, 600s}, {Action::reload_page, Action::reload_page}},
        // Our page's own process ending, or "Reload" failing soon, never
        // starts a loop of reloads.
        {"a third soon after",
         {0s, 5s, 30s},
         {Action::reload_page, Action::show_recovery_page, Action::show_recovery_page}},
        // Each end counts from the one before it, not from the first.
        {"a chain of ends a little under a minute apart",
         {0s, 59s, 118s},
         {Action::reload_page, Action::show_recovery_page, Action::show_recovery_page}},
        {"quiet after our page",
         {0s, 5s, 100s},
         {Action::reload_page, Action::show_recovery_page, Action::reload_page}},
    };
    const ContentProcessRecovery::Clock::time_point start{1000h};  // a fake clock
    for (const Case& c : cases) {
        ContentProcessRecovery recovery;
        std::vector<Action> got;
        for (auto at : c.ends) got.push_back(recovery.on_process_ended(start + at));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tamri
