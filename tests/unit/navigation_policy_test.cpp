#include "app/navigation_policy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/pages.h"
#include "fakes/app_fakes.h"

namespace tamri {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint16_t kEnginePort = 47821;

// What a user's click on a link to `url` does.
NavigationRequest click(std::string url) {
    return {.url = std::move(url), .user_initiated = true, .main_frame = true};
}

TEST(NavigationPolicy, DecidesAClickOnTheParsedAddress) {
    struct Case {
        std::string url;
        bool stays;
        std::string opened;  // what the opener received, if anything
    };
    const Case cases[] = {
        {"tamri://desktop.invalid/recovery.html", false, ""},  // shown by the shell alone
        {"http://127.0.0.1:47821/desktop/enter?token=ab", true, ""},
        {"http://0x7f.1:47821/x", true, ""},  // written otherwise, still the engine
        {"http://user@127.0.0.1:47821/", true, ""},
        // Another program on the engine's address would get its cookies.
        {"http://127.0.0.1:8099/", false, "http://127.0.0.1:8099/"},
        {"http://127.0.0.1/", false, "http://127.0.0.1/"},
        {"https://127.0.0.1:47821/", false, "https://127.0.0.1:47821/"},
        {"http://localhost:47821/", false, "http://localhost:47821/"},
        {"http://[::1]:47821/", false, "http://[::1]:47821/"},
        {"https://example.com", false, "https://example.com/"},  // as the parser writes it
        {"HTTPS://Example.COM/a", false, "https://example.com/a"},
        {"mailto:someone@example.com", false, "mailto:someone@example.com"},
        {"tel:+359123", true, ""},
        {"ftp://127.0.0.1:21/", true, ""},  // not ours to hand out: the web view decides
        // A dropped file the page did not take: neither shown nor opened.
        {"file:///etc/hosts", false, ""},
        {"FILE:///C:/Users/u/notes.txt", false, ""},
        {"file://fileserver/share/notes.txt", false, ""},
        {"file://desktop.invalid/index.html", false, ""},  // our host, but not our page
        {"about:blank", true, ""},
        {"data:text/html,hi", true, ""},
        {"blob:http://127.0.0.1:1/uuid", true, ""},
        {"tamri://elsewhere/x", true, ""},     // our scheme stays whatever the host
        {"ftp://desktop.invalid/", true, ""},  // our host stays whatever the scheme
        {"http://exa mple.com/", false,
         "http://exa mple.com/"},  // unparsable: judged by its scheme
        {"not a url", true, ""},
    };
    for (const Case& c : cases) {
        fakes::FakeApp f;
        f.app.set_engine_port(kEnginePort);
        NavigationPolicy policy(f.app);
        EXPECT_EQ(policy.allow(click(c.url)), c.stays) << c.url;
        if (c.opened.empty()) {
            EXPECT_THAT(f.opener.opened, IsEmpty()) << c.url;
        } else {
            EXPECT_THAT(f.opener.opened, ElementsAre(c.opened)) << c.url;
        }
    }
}

// A page's script and a frame start nothing; another listener on this
// machine loads nowhere, content from elsewhere loads in its frame.
TEST(NavigationPolicy, OnlyTheUserOpensAnythingAndFramesKeepOffOtherLocalPorts) {
    enum Outcome { kStays, kRefused, kOpened };
    struct Case {
        std::string url;
        Outcome click, script, frame;
    };
    const Case cases[] = {
        {"http://127.0.0.1:47821/chat", kStays, kStays, kStays},
        {"tamri://desktop.invalid/recovery.html", kRefused, kRefused, kRefused},
        {"http://127.0.0.1:8099/", kOpened, kRefused, kRefused},
        {"https://127.0.0.1:8099/", kOpened, kRefused, kRefused},
        {"http://2130706433:8099/", kOpened, kRefused, kRefused},
        {"https://example.com/", kOpened, kRefused, kStays},
        // Every other local listener, by any name or address, gets no frame.
        {"http://localhost:8099/", kOpened, kRefused, kRefused},
        {"http://localhost:47821/", kOpened, kRefused, kRefused},
        {"http://[::1]:47821/", kOpened, kRefused, kRefused},
        {"http://127.0.0.2:47821/", kOpened, kRefused, kRefused},
        {"http://0.0.0.0:8099/", kOpened, kRefused, kRefused},
        {"https://a.localhost/", kOpened, kRefused, kRefused},
        {"mailto:a@example.com", kOpened, kRefused, kStays},
        {"foo:bar", kStays, kStays, kStays},  // the web view's, and its handler's for a click
        {"about:blank", kStays, kStays, kStays},
        {"file:///tmp/dropped.txt", kRefused, kRefused, kRefused},
    };
    for (const Case& c : cases) {
        const std::pair<NavigationRequest, Outcome> asked[] = {
            {click(c.url), c.click},
            {{.url = c.url, .user_initiated = false, .main_frame = true}, c.script},
            {{.url = c.url, .user_initiated = false, .main_frame = false}, c.frame},
            // The user's click inside a frame starts nothing either: only the
            // window's own navigations are handed out.
            {{.url = c.url, .user_initiated = true, .main_frame = false}, c.frame},
        };
        for (const auto& [request, outcome] : asked) {
            fakes::FakeApp f;
            f.app.set_engine_port(kEnginePort);
            const std::string what = c.url + (request.user_initiated ? " by the user" : "") +
                                     (request.main_frame ? "" : " in a frame");
            EXPECT_EQ(NavigationPolicy(f.app).allow(request), outcome == kStays) << what;
            EXPECT_EQ(f.opener.opened.size(), outcome == kOpened ? 1u : 0u) << what;
        }
    }
}

// Back, forward, reload, a link or a page's script never bring our pages
// back: nothing would move the window on from there. Every spelling the page
// host serves is one of them; the others are answered "not found" and are
// nobody's page.
TEST(NavigationPolicy, OurPagesLoadOnlyWhenTheShellShowsThem) {
    struct Case {
        std::string url;
        bool ours;
    };
    const Case cases[] = {
        {"tamri://desktop.invalid/index.html", true},
        {"tamri://desktop.invalid/index.html?again#top", true},
        {"TAMRI://desktop.invalid/./index.html", true},  // as the parser reads it
        {"tamri://desktop.invalid/a/%2e%2e/index.html", true},
        {"tamri://desktop.invalid/recovery.html", true},
        {"tamri://desktop.invalid/%69ndex.html", false},
        {"tamri://desktop.invalid:80/index.html", false},
        {"tamri://desktop.invalid:80/recovery.html", false},
        {"tamri://user@desktop.invalid/index.html", false},
        {"tamri://elsewhere/index.html", false},
        {"http://127.0.0.1:47821/index.html", false},
    };
    for (const Case& c : cases) {
        for (bool by_user : {false, true}) {
            for (bool main_frame : {true, false}) {
                fakes::FakeApp f;
                f.app.set_engine_port(kEnginePort);
                NavigationPolicy policy(f.app);
                const NavigationRequest asked{c.url, by_user, main_frame, false};
                const std::string what =
                    c.url + (by_user ? " by the user" : "") + (main_frame ? "" : " in a frame");
                EXPECT_EQ(policy.allow(asked), !c.ours) << what;
                EXPECT_EQ(answer_page_request(c.url).status, c.ours ? 200 : 404) << what;
                if (main_frame) {
                    EXPECT_TRUE(policy.allow({c.url, by_user, main_frame, true})) << what;
                }
                EXPECT_THAT(f.opener.opened, IsEmpty()) << what;
            }
        }
    }
}

TEST(NavigationPolicy, KeepsTheEnginesCurrentPortOnly) {
    fakes::FakeApp f;
    NavigationPolicy policy(f.app);
    // No engine yet: no local port stays.
    EXPECT_FALSE(policy.allow(click("http://127.0.0.1:47821/")));

    f.app.set_engine_port(kEnginePort);
    EXPECT_TRUE(policy.allow(click("http://127.0.0.1:47821/")));

    f.app.set_engine_port(50123);  // the engine started again elsewhere
    EXPECT_TRUE(policy.allow(click("http://127.0.0.1:50123/")));
    EXPECT_FALSE(policy.allow(click("http://127.0.0.1:47821/")));
    EXPECT_THAT(f.opener.opened, ElementsAre("http://127.0.0.1:47821/", "http://127.0.0.1:47821/"));
}

// The shell's own loads that the engine no longer holds (its entry racing
// an engine that ended, a reload after a restart moved the port) are
// dropped, never handed to the browser, although the web view counts the
// shell's loads as the user's.
TEST(NavigationPolicy, TheShellsOwnLoadsNeverGoOutside) {
    const std::string addresses[] = {
        "http://127.0.0.1:47821/desktop/enter?token=ab",
        "http://127.0.0.1:47821/chat",
        "https://example.com/",
    };
    for (const std::string& url : addresses) {
        for (bool by_user : {false, true}) {
            fakes::FakeApp f;
            f.app.set_engine_port(50123);  // the engine came back elsewhere
            const NavigationRequest asked{url, by_user, true, true};
            EXPECT_FALSE(NavigationPolicy(f.app).allow(asked)) << url;
            EXPECT_THAT(f.opener.opened, IsEmpty()) << url;
        }
    }
    fakes::FakeApp f;
    f.app.set_engine_port(kEnginePort);
    EXPECT_TRUE(NavigationPolicy(f.app).allow(
        {"http://127.0.0.1:47821/desktop/enter?token=ab", true, true, true}));
}

TEST(NavigationPolicy, AFailingOpenerStillKeepsTheWindowWhereItIs) {
    fakes::FakeApp f;
    f.opener.refuse = true;
    EXPECT_FALSE(NavigationPolicy(f.app).allow(click("https://example.com/")));
}

}  // namespace
}  // namespace tamri
