#include "app/navigation_policy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/app_fakes.h"

namespace tamri {
namespace {

TEST(NavigationPolicy, DecidesOnTheParsedAddress) {
    struct Case {
        std::string url;
        bool stays;
        std::string opened;  // what the opener received, if anything
    };
    const Case cases[] = {
        {"tamri://desktop.invalid/index.html", true, ""},
        {"http://127.0.0.1:47821/desktop/enter?token=ab", true, ""},
        {"https://127.0.0.1:9/", true, ""},  // any port, any scheme
        {"http://0x7f.1:8080/x", true, ""},  // written otherwise, still 127.0.0.1
        {"http://localhost:47821/", false, "http://localhost:47821/"},
        {"http://[::1]:47821/", false, "http://[::1]:47821/"},
        {"https://example.com", false, "https://example.com/"},  // as the parser writes it
        {"HTTPS://Example.COM/a", false, "https://example.com/a"},
        {"mailto:someone@example.com", false, "mailto:someone@example.com"},
        {"tel:+359123", true, ""},
        {"file:///etc/hosts", true, ""},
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
        NavigationPolicy policy(f.app);
        EXPECT_EQ(policy.allow(c.url), c.stays) << c.url;
        if (c.opened.empty()) {
            EXPECT_TRUE(f.opener.opened.empty()) << c.url;
        } else {
            EXPECT_THAT(f.opener.opened, ::testing::ElementsAre(c.opened)) << c.url;
        }
    }
}

TEST(NavigationPolicy, AFailingOpenerStillKeepsTheWindowWhereItIs) {
    fakes::FakeApp f;
    f.opener.refuse = true;
    EXPECT_FALSE(NavigationPolicy(f.app).allow("https://example.com/"));
}

}  // namespace
}  // namespace tamri
