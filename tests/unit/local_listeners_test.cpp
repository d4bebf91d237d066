#include "platform/portable/local_listeners.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "base/url.h"

namespace tamri {
namespace {

constexpr std::uint16_t kEnginePort = 47821;

struct Case {
    const char* url;
    bool refused;  // with the engine on kEnginePort
};

// Written as pages write them; the parser (and the web view's) settles the
// spelling before anything is decided.
const Case kCases[] = {
    {"http://127.0.0.1:47821/chat", false},
    {"ws://127.0.0.1:47821/live", false},
    {"https://127.0.0.1:47821/", false},  // the engine's listener, whatever it answers
    {"http://user:pw@127.0.0.1:47821/", false},
    {"http://127.0.0.1:8099/x.png", true},
    {"http://127.0.0.1/", true},
    {"https://127.0.0.1/", true},
    {"ws://127.0.0.1:8099/", true},
    {"wss://127.0.0.1:8099/", true},
    {"http://127.0.0.2:47821/", true},  // another address, another listener
    {"http://127.255.255.254:1/", true},
    {"http://127.1:8099/", true},
    {"http://0x7f000001:8099/", true},
    {"http://2130706433/", true},
    {"http://0177.0.0.1:8099/", true},
    {"http://127.0.0.1.:8099/", true},
    {"http://u@127.0.0.1:8099/", true},
    {"http://localhost:47821/", true},  // may be [::1], where anyone may listen
    {"http://LOCALHOST:8099/", true},
    {"http://localhost.:8099/", true},
    {"http://a.b.localhost/", true},
    {"http://[::1]:47821/", true},
    {"http://[0:0:0:0:0:0:0:1]:8099/", true},
    {"http://[::]:8099/", true},
    {"http://[::ffff:127.0.0.1]:8099/", true},
    {"http://[::ffff:7f12:3456]/", true},
    {"http://[::ffff:0.0.0.0]/", true},
    {"http://0.0.0.0:8099/", true},
    {"http://0:8099/", true},
    {"http://0x0/", true},
    {"http://128.0.0.1:8099/", false},
    {"http://10.127.0.1/", false},
    {"http://127.example.com/", false},
    {"http://localhost.example.com/", false},
    {"http://notlocalhost/", false},
    {"http://[::2]/", false},
    {"http://[::ffff:8000:1]/", false},
    {"https://example.com/?to=http://127.0.0.1:8099/", false},
    {"http://example.com/#127.0.0.1:8099", false},
    {"http://example.com@127.0.0.1:8099/", true},
    {"http://127.0.0.1:8099@example.com/", false},
    {"blob:http://127.0.0.2:8099/0b7a", false},  // the page's own data, no request
    {"data:text/plain,127.0.0.1", false},
    {"tamri://desktop.invalid/index.html", false},
    {"ftp://127.0.0.1/", false},
    {"about:blank", false},
    {"not a url", false},
};

TEST(LocalListeners, OnlyTheEnginesListenerIsReached) {
    for (const Case& c : kCases)
        EXPECT_EQ(to_other_local_listener(c.url, kEnginePort), c.refused) << c.url;
}

TEST(LocalListeners, WithoutAnEngineNoLocalListenerIsReached) {
    EXPECT_TRUE(to_other_local_listener("http://127.0.0.1:47821/", std::nullopt));
    EXPECT_TRUE(to_other_local_listener("http://127.0.0.1/", std::nullopt));
    EXPECT_FALSE(to_other_local_listener("https://example.com/", std::nullopt));
    // An engine on a scheme's own port is written without it.
    EXPECT_FALSE(to_other_local_listener("http://127.0.0.1/", 80));
    EXPECT_FALSE(to_other_local_listener("wss://127.0.0.1/", 443));
    EXPECT_TRUE(to_other_local_listener("https://127.0.0.1/", 80));
}

// What the content filter is given says the same as the rule itself, for
// every address as the parser writes it: later rules win, a rule that
// ignores the earlier ones lets the address through.
bool filter_blocks(const std::string& rules_json, const std::string& url) {
    bool blocked = false;
    for (const auto& r : nlohmann::json::parse(rules_json)) {
        const std::regex filter(r["trigger"]["url-filter"].get<std::string>(),
                                std::regex::ECMAScript | std::regex::icase);
        if (!std::regex_search(url, filter)) continue;
        const std::string action = r["action"]["type"].get<std::string>();
        if (action == "block") blocked = true;
        if (action == "ignore-previous-rules") blocked = false;
    }
    return blocked;
}

TEST(LocalListeners, TheContentFilterSaysTheSame) {
    for (std::optional<std::uint16_t> port :
         {std::optional<std::uint16_t>(kEnginePort), std::optional<std::uint16_t>(80),
          std::optional<std::uint16_t>()}) {
        const std::string rules = local_listener_filter_rules(port);
        for (const Case& c : kCases) {
            auto parsed = Url::parse(c.url);
            if (!parsed) continue;
            EXPECT_EQ(filter_blocks(rules, parsed->href()), to_other_local_listener(c.url, port))
                << parsed->href() << " engine port " << port.value_or(0);
        }
    }
}

TEST(LocalListeners, DownloadsComeFromTheEnginesOriginOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:47821/export.csv", true},
        {"blob:http://127.0.0.1:47821/0b7a-11", true},
        {"http://0x7f.1:47821/a", true},
        {"http://127.0.0.2:47821/a", false},
        {"blob:http://127.0.0.2:8099/0b7a-11", false},
        {"blob:https://example.com/0b7a-11", false},
        {"http://127.0.0.1:8099/a", false},
        {"https://127.0.0.1:47821/a", false},
        {"http://localhost:47821/a", false},
        {"https://example.com/a.zip", false},
        {"data:text/plain,hi", false},  // no origin of its own
        {"blob:null/0b7a-11", false},
        {"tamri://desktop.invalid/index.html", false},
        {"", false},
    };
    for (const auto& [url, ours] : cases) {
        EXPECT_EQ(from_engine_origin(url, kEnginePort), ours) << url;
        EXPECT_FALSE(from_engine_origin(url, std::nullopt)) << url;
    }
}

}  // namespace
}  // namespace tamri
