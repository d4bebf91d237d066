// A page's notifications through a desktop that shows one balloon at a time:
// the page hears every notification end exactly once, whether the user
// clicked it, the next replaced it, a burst dropped it or nothing could
// show it; the page's own close takes the balloon down.
#include "platform/portable/one_balloon_notifications.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/scratch_folder.h"
#include "platform/portable/shell_log.h"

namespace tamri {
namespace {

using namespace std::chrono_literals;
using Key = OneBalloonNotifications::Key;
using Clock = OneBalloonNotifications::Clock;

// The desktop and the page, as one list of what happened in order.
struct Bench {
    std::vector<std::string> events;
    bool desktop_works = true;
    std::optional<std::chrono::milliseconds> wake;
    std::map<Key, int> closed;  // how often each was reported closed
    Clock::time_point now{1000h};
    OneBalloonNotifications notes{
        {.show =
             [this](Key k, const std::string& title, const std::string& body) {
                 if (!desktop_works) return false;
                 events.push_back("show " + std::to_string(k) + " " + title + "|" + body);
                 return true;
             },
         .hide = [this](Key k) { events.push_back("hide " + std::to_string(k)); },
         .wake_after = [this](std::chrono::milliseconds w) { wake = w; }},
        {.clicked = [this](Key k) { events.push_back("clicked " + std::to_string(k)); },
         .closed =
             [this](Key k) {
                 events.push_back("closed " + std::to_string(k));
                 ++closed[k];
             }}};

    void offer(Key k) { notes.offer(k, "t" + std::to_string(k), "b", now); }
    // Lets the time pass that the wake-up asked for, and wakes.
    void wake_up() {
        ASSERT_TRUE(wake);
        now += *std::exchange(wake, std::nullopt);
        notes.release(now);
    }
};

TEST(OneBalloonNotifications, EachEndIsReportedOnceWhateverEndsIt) {
    struct Case {
        const char* name;
        std::function<void(Bench&)> act;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"a click reports clicked, then closed; the desktop's late word is ignored",
         [](Bench& b) {
             b.offer(1);
             b.notes.balloon_clicked(1);
             b.notes.balloon_gone(1);
             b.notes.balloon_clicked(1);
         },
         {"show 1 t1|b", "clicked 1", "closed 1"}},
        {"a balloon that times out is closed",
         [](Bench& b) {
             b.offer(1);
             b.notes.balloon_gone(1);
         },
         {"show 1 t1|b", "closed 1"}},
        {"the newest replaces the one showing, which is closed first",
         [](Bench& b) {
             b.offer(1);
             b.offer(2);
             b.notes.balloon_gone(1);  // the replaced balloon's late word
             b.notes.balloon_clicked(1);
             b.notes.balloon_clicked(2);
         },
         {"show 1 t1|b", "closed 1", "show 2 t2|b", "clicked 2", "closed 2"}},
        {"the page closing the one showing takes the balloon down, and hears nothing",
         [](Bench& b) {
             b.offer(1);
             b.notes.page_closed(1);
             b.notes.balloon_gone(1);
         },
         {"show 1 t1|b", "hide 1"}},
        {"a close for a balloon of another's (the shell's own notice) is nobody's",
         [](Bench& b) {
             b.offer(1);
             b.notes.balloon_gone(1);
             b.notes.page_closed(1);
             b.notes.balloon_clicked(7);
         },
         {"show 1 t1|b", "closed 1"}},
        {"nothing could show it: closed at once",
         [](Bench& b) {
             b.desktop_works = false;
             b.offer(1);
         },
         {"closed 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        c.act(b);
        EXPECT_EQ(b.events, c.events);
        for (const auto& [key, times] : b.closed) EXPECT_EQ(times, 1) << "key " << key;
    }
}

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(OneBalloonNotifications, ABurstShowsAFewThenOnlyTheNewestAndSaysSoOnce) {
    testing::ScratchFolder scratch;
    open_shell_log(scratch.path().string());
    Bench b;
    for (Key k = 1; k <= 50; ++k) b.offer(k);
    // Three show at once, each replacing the last; the rest wait as one.
    std::vector<std::string> shown;
    for (const std::string& e : b.events)
        if (e.starts_with("show ")) shown.push_back(e);
    EXPECT_EQ(shown, (std::vector<std::string>{"show 1 t1|b", "show 2 t2|b", "show 3 t3|b"}));
    ASSERT_TRUE(b.wake);
    EXPECT_EQ(*b.wake, 5000ms);
    b.wake_up();
    EXPECT_EQ(b.events.back(), "show 50 t50|b");
    // Every one but the newest, which still shows, was closed exactly once.
    EXPECT_EQ(b.closed.size(), 49u);
    for (const auto& [key, times] : b.closed) EXPECT_EQ(times, 1) << "key " << key;
    EXPECT_FALSE(b.closed.contains(50));
    b.notes.balloon_clicked(50);
    EXPECT_EQ(b.closed[50], 1);
    open_shell_log(std::nullopt);
    const std::string log = read_all(scratch.path() / kShellLogName);
    EXPECT_NE(log.find("page notifications: 46 of a burst dropped, the newest shown"),
              std::string::npos)
        << log;
    // One line for the burst, and never a notification's text.
    EXPECT_EQ(log.find("page notifications", log.find("page notifications") + 1), std::string::npos)
        << log;
    EXPECT_EQ(log.find("t50"), std::string::npos) << log;
}

TEST(OneBalloonNotifications, ThePageClosingTheOneHeldEndsTheBurstWithNothingShown) {
    testing::ScratchFolder scratch;
    open_shell_log(scratch.path().string());
    Bench b;
    for (Key k = 1; k <= 5; ++k) b.offer(k);
    b.notes.page_closed(5);  // held, in place of 4
    const std::size_t before = b.events.size();
    if (b.wake) b.wake_up();
    EXPECT_EQ(b.events.size(), before);  // nothing came out of the hold
    EXPECT_EQ(b.closed.count(5), 0u);    // the page closed it: it needs no word
    EXPECT_EQ(b.closed[4], 1);
    open_shell_log(std::nullopt);
    const std::string log = read_all(scratch.path() / kShellLogName);
    EXPECT_NE(log.find("page notifications: 1 of a burst dropped\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tamri
