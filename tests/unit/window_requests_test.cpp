#include "platform/portable/window_requests.h"

#include <gtest/gtest.h>

namespace tamri {
namespace {

WindowRequest nav(std::string url) {
    return {WindowRequest::Kind::navigate, std::move(url)};
}
WindowRequest js(std::string s) {
    return {WindowRequest::Kind::script, std::move(s)};
}
using List = std::vector<WindowRequest>;

TEST(WindowRequests, RequestsBeforeTheWebViewExistsWaitInOrder) {
    WindowRequests q;
    EXPECT_EQ(q.navigate("tamri://desktop.invalid/index.html"), List{});
    EXPECT_EQ(q.script("a()"), List{});
    EXPECT_EQ(q.load_finished(), List{});  // nothing loads before the web view exists
    EXPECT_EQ(q.navigate("http://127.0.0.1:47821/desktop/enter?token=t"), List{});
    // Ready: the first navigation goes, the script waits for its page, the
    // second navigation goes too (it replaces the first).
    EXPECT_EQ(q.ready(), (List{nav("tamri://desktop.invalid/index.html"),
                               nav("http://127.0.0.1:47821/desktop/enter?token=t")}));
    EXPECT_EQ(q.ready(), List{});  // once
    EXPECT_EQ(q.load_finished(), List{js("a()")});
    EXPECT_EQ(q.load_finished(), List{});
}

TEST(WindowRequests, ScriptsWaitWhileAPageLoads) {
    WindowRequests q;
    EXPECT_EQ(q.ready(), List{});
    EXPECT_EQ(q.script("now()"), List{js("now()")});  // nothing loading
    // A navigation of ours counts as loading before the web view reports it.
    EXPECT_EQ(q.navigate("tamri://desktop.invalid/index.html"),
              List{nav("tamri://desktop.invalid/index.html")});
    EXPECT_EQ(q.script("one()"), List{});
    q.load_started();
    EXPECT_EQ(q.script("two()"), List{});
    EXPECT_EQ(q.load_finished(), (List{js("one()"), js("two()")}));
    EXPECT_EQ(q.script("three()"), List{js("three()")});
    // A load the page started itself holds scripts back as well.
    q.load_started();
    EXPECT_EQ(q.script("four()"), List{});
    EXPECT_EQ(q.navigate("x:"), List{nav("x:")});  // navigations never wait
    EXPECT_EQ(q.load_finished(), List{js("four()")});
}

TEST(WindowRequests, ALoadReportedBeforeReadyDoesNotHoldScripts) {
    WindowRequests q;
    q.load_started();
    EXPECT_EQ(q.script("a()"), List{});
    EXPECT_EQ(q.ready(), List{js("a()")});
}

// The web view's browser process ended and a new web view is being made:
// nothing may reach the dead one, the page that was shown loads first in the
// new one, and what waited or is asked meanwhile follows in order.
TEST(WindowRequests, AfterTheWebViewIsLostRequestsWaitBehindTheReloadedPage) {
    WindowRequests q;
    EXPECT_EQ(q.ready(), List{});
    EXPECT_EQ(q.navigate("http://127.0.0.1:47821/a"), List{nav("http://127.0.0.1:47821/a")});
    EXPECT_EQ(q.script("held()"), List{});  // waits for that load
    q.lost("http://127.0.0.1:47821/shown");
    EXPECT_EQ(q.script("later()"), List{});
    EXPECT_EQ(q.load_finished(), List{});  // the dead web view's last word
    EXPECT_EQ(q.navigate("http://127.0.0.1:47821/b"), List{});
    EXPECT_EQ(q.ready(),
              (List{nav("http://127.0.0.1:47821/shown"), nav("http://127.0.0.1:47821/b")}));
    EXPECT_EQ(q.load_finished(), (List{js("held()"), js("later()")}));
    // Lost again before the new one was ready: one reload, the newest page.
    q.lost("x:1");
    q.lost("x:2");
    EXPECT_EQ(q.ready(), List{nav("x:2")});
}

}  // namespace
}  // namespace tamri
