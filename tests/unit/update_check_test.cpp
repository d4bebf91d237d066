/*
 * Runs the update check against scripted HTTP answers and compares the outcome, and the addresses
 * asked for, with what the script should lead to. A Harness keeps the settings and the fake client
 * together: a test sets the endpoints and answers first, then calls check(), which hands both to
 * check_for_update. Answers are stored by address, so the order of requests comes from the
 * endpoint list and not from the script. Two tests near the end leave the client out and call the
 * address building and version encoding directly.
 */
#include "update/check.h"

#include <gtest/gtest.h>

#include "fakes/fake_http.h"
#include "update/endpoint.h"

namespace tamri {
namespace {

// The installer kind gives this target two platform keys, "windows-x86_64-nsis" before
// "windows-x86_64"; kLinux has none and so only "linux-x86_64".
const UpdateTarget kWindows{"0.1.0", "windows", "x86_64", InstallerKind::nsis};
const UpdateTarget kLinux{"0.1.0", "linux", "x86_64", std::nullopt};

// Builds a manifest with the package at the top level, which fits whatever target asks. The
// version is pasted in unescaped, so it must not hold quotes or backslashes.
std::string dynamic(const std::string& version) {
    return R"({"version":")" + version + R"(","url":"https://dl.example/p.exe","signature":"sig"})";
}

struct Harness {
    FakeHttp http;
    UpdaterSettings settings;

    CheckResult check(const UpdateTarget& target = kWindows) {
        return check_for_update(settings, target, http.factory());
    }
    void answer(const std::string& url, int status, std::string body = "") {
        // Replaces an earlier answer for the same address, which lets a test check the same
        // endpoint twice with different manifests.
        http.answers.insert_or_assign(url, FakeHttp::response(status, std::move(body)));
    }
    void answer_error(const std::string& url, std::string text) {
        // Stores a failure in place of a response: the request itself failed, which the loop
        // treats differently from a bad status.
        http.answers.insert_or_assign(url, fail(std::move(text)));
    }
    // Lists the addresses in the order they were requested, so one comparison shows both the order
    // and where the loop stopped.
    std::vector<std::string> asked() const {
        std::vector<std::string> urls;
        for (const auto& r : http.requests) urls.push_back(r.url);
        return urls;
    }
};

struct CheckFixture : ::testing::Test, Harness {};

TEST_F(CheckFixture, WithoutEndpointsFailsBeforeAnyRequest) {
    auto r = check();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Updater does not have any endpoints set.");
    // Stricter than counting requests: not even a client may be made when there is nothing to ask.
    EXPECT_TRUE(http.clients_made.empty());
}

TEST_F(CheckFixture, FollowsTheEndpointLoopRules) {
    const std::string a = "https://a.example/m", b = "https://b.example/m",
                      c = "https://c.example/m";
    struct Case {
        const char* name;
        // Takes the harness as an argument because the cases run on a fresh one, not on the
        // fixture's own.
        std::function<void(Harness&)> script;
        std::vector<std::string> asked;
        std::string outcome;  // "none", "offer <version>", or the error text
    };
    const Case cases[] = {
        {"204 ends at once with no update",
         [&](Harness& f) {
             // Endpoint b would offer 9.0.0, so "none" with only a asked proves that the loop did
             // not go on.
             f.answer(a, 204);
             f.answer(b, 200, dynamic("9.0.0"));
         },
         {a},
         "none"},
        {"a body that is not JSON ends at once",
         [&](Harness& f) {
             f.answer(a, 200, "<html>");
             f.answer(b, 200, dynamic("9.0.0"));
         },
         {a},
         "parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
         "last read: '<'"},
        {"a broken body ends at once",
         [&](Harness& f) {
             // The status is 200 and the text is cut off, yet the transfer error must be reported
             // and not a parse error for the cut text.
             HttpResponse r = FakeHttp::response(200, "{\"ver");
             r.body_error = "Connection reset by peer";
             f.http.answers.insert_or_assign(a, r);
             f.answer(b, 200, dynamic("9.0.0"));
         },
         {a},
         "Connection reset by peer"},
        {"500 then a valid manifest: no error",
         [&](Harness& f) {
             f.answer(a, 500, "oops");
             f.answer(b, 200, dynamic("0.2.0"));
         },
         {a, b},
         "offer 0.2.0"},
        {"only non-2xx statuses",
         [&](Harness& f) {
             // 301 and 199 lie on either side of the 2xx range. No request error was remembered
             // here, so the general text is the result.
             f.answer(a, 404);
             f.answer(b, 301);
             f.answer(c, 199);
         },
         {a, b, c},
         "Could not fetch a valid release JSON from the remote"},
        {"a request error is remembered across later non-2xx answers",
         [&](Harness& f) {
             f.answer_error(a, "SSL certificate problem");
             f.answer(b, 404);
             f.answer(c, 503);
         },
         {a, b, c},
         "SSL certificate problem"},
        {"the last remembered error wins",
         [&](Harness& f) {
             // The text "first" is replaced by b's missing version, and c's 404 replaces nothing.
             // JSON that is no manifest lets the loop go on, unlike a body that is not JSON.
             f.answer_error(a, "first");
             f.answer(b, 200, R"({"url":"x"})");
             f.answer(c, 404);
         },
         {a, b, c},
         "missing field `version`"},
        {"a manifest forgets remembered errors",
         [&](Harness& f) {
             // Two errors are remembered by the time c answers. Its version equals the current
             // 0.1.0, so the result is "no update" and neither error shows.
             f.answer_error(a, "down");
             f.answer(b, 200, "{}");
             f.answer(c, 200, dynamic("0.1.0"));
         },
         {a, b, c},
         "none"},
        {"a manifest ends the loop",
         [&](Harness& f) {
             // The first manifest wins although b has a newer release; versions are not compared
             // across endpoints.
             f.answer(a, 200, dynamic("0.3.0"));
             f.answer(b, 200, dynamic("0.4.0"));
         },
         {a},
         "offer 0.3.0"},
        {"any 2xx other than 204 carries a manifest",
         [&](Harness& f) { f.answer(a, 299, dynamic("v0.2.0")); },
         {a},
         "offer 0.2.0"},
    };
    for (const Case& tc : cases) {
        // A fresh harness keeps answers and recorded requests of one case out of the next.
        Harness f;
        f.settings.endpoints = {a, b, c};
        tc.script(f);
        auto r = f.check();
        // The result has two layers: a failed check holds an error, a successful one an optional
        // that is empty when there is no update.
        std::string outcome = !r ? r.error().text : (*r ? "offer " + (*r)->version : "none");
        EXPECT_EQ(outcome, tc.outcome) << tc.name;
        EXPECT_EQ(f.asked(), tc.asked) << tc.name;
    }
}

TEST_F(CheckFixture, AsksForJsonWithItsOwnUserAgentAndBoundsTheBodyAndTheTime) {
    settings.endpoints = {"https://a.example/m"};
    answer("https://a.example/m", 204);
    ASSERT_TRUE(check());
    ASSERT_EQ(http.requests.size(), 1u);
    const auto& headers = http.requests[0].headers;
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].name, "Accept");
    EXPECT_EQ(headers[0].value, "application/json");
    EXPECT_EQ(headers[1].name, "User-Agent");
    EXPECT_EQ(headers[1].value, "tamri-updater/0.1.0");
    ASSERT_EQ(http.clients_made.size(), 1u);
    EXPECT_EQ(http.clients_made[0].max_body_bytes, kMaxManifestBytes);
    // A minute for the whole request, whatever its size.
    EXPECT_EQ(http.clients_made[0].time_limit.base, std::chrono::seconds(60));
    EXPECT_EQ(http.clients_made[0].time_limit.bytes_per_extra_second, 0u);
}

TEST_F(CheckFixture, DecidesOnTheVersionBeforeLookingForThePlatform) {
    const std::string a = "https://a.example/m";
    settings.endpoints = {a};
    // Holds neither of the Windows keys. Version 0.1.0 must still succeed without an offer, while
    // 0.2.0 must fail on the missing platform.
    const std::string only_mac =
        R"("platforms":{"darwin-aarch64":{"url":"https://dl.example/m","signature":"m"}})";
    answer(a, 200, R"({"version":"0.1.0",)" + only_mac + "}");
    auto same = check();
    ASSERT_TRUE(same) << same.error().text;
    EXPECT_FALSE(*same);

    answer(a, 200, R"({"version":"0.2.0",)" + only_mac + "}");
    auto missing = check();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text,
              "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were "
              "found in the response `platforms` object");
}

TEST_F(CheckFixture, OffersTheChosenPackageWithTheManifestAsReceived) {
    const std::string a = "https://a.example/m";
    settings.endpoints = {a};
    // Carries a package at the top level and a list of platforms, to show that the list is used
    // and the top level ignored.
    const std::string body =
        R"({"version":"v0.2.0-beta.1","notes":"Fixes","pub_date":"2024-05-01T10:00:00+02:00",)"
        R"("url":"https://dl.example/ignored","signature":"ignored","platforms":{)"
        R"("windows-x86_64":{"url":"https://dl.example/w.zip","signature":"w"},)"
        R"("linux-x86_64":{"url":"https://dl.example/l.bin","signature":"l"}}})";
    answer(a, 200, body);
    auto r = check(kLinux);
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_TRUE(*r);
    const UpdateOffer& offer = **r;
    EXPECT_EQ(offer.version, "0.2.0-beta.1");
    EXPECT_EQ(offer.current_version, "0.1.0");
    ASSERT_TRUE(offer.date);
    EXPECT_EQ(offer.date->text, "2024-05-01T10:00:00+02:00");
    EXPECT_EQ(offer.notes, "Fixes");
    EXPECT_EQ(offer.download_url, "https://dl.example/l.bin");
    EXPECT_EQ(offer.signature, "l");
    // Compared as parsed JSON, so spacing does not matter, but the manifest must still hold
    // "v0.2.0-beta.1" and the ignored fields.
    EXPECT_EQ(offer.manifest, nlohmann::json::parse(body));
}

TEST(UpdateEndpoint, FillsTheTokensInPathAndQuery) {
    // The plus sign matters here: in a query it is commonly read as a space, so it must arrive as
    // %2B.
    UpdateTarget t{"1.2.3-rc.1+build.7", "windows", "x86_64", InstallerKind::nsis};
    auto url = endpoint_address(
        "https://u.example/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}"
        "?v={{current_version}}&t={{target}}&k={{bundle_type}}&a={{arch}}",
        t);
    ASSERT_TRUE(url) << url.error().text;
    EXPECT_EQ(url->href(),
              "https://u.example/windows/x86_64/1.2.3-rc.1%2Bbuild.7/nsis"
              "?v=1.2.3-rc.1%2Bbuild.7&t=windows&k=nsis&a=x86_64");

    UpdateTarget none{"0.1.0", "linux", "aarch64", std::nullopt};
    EXPECT_EQ(endpoint_address("https://u.example/latest/{{bundle_type}}", none)->href(),
              "https://u.example/latest/unknown");
    // Without tokens the address is the parser's text of the endpoint.
    EXPECT_EQ(endpoint_address("HTTPS://U.example:443/a/../latest.json", none)->href(),
              "https://u.example/latest.json");
}

TEST(UpdateEndpoint, PercentEncodesOnlyControlsPlusAndNonAscii) {
    // The length 16 covers the literal exactly. The two UTF-8 bytes of the accented letter are
    // encoded one by one, while the space, "%", "/", "?" and "#" pass unchanged.
    EXPECT_EQ(encode_version_for_url(std::string("1.0.0+b\x01\x7f\xc3\xa9 %/?#", 16)),
              "1.0.0%2Bb%01%7F%C3%A9 %/?#");
}

TEST(UpdateEndpoint, AFailedParseEndsTheCheckWithTheParsersMessage) {
    FakeHttp http;
    UpdaterSettings settings;
    // The bracket opens an IPv6 host that never closes, so no address can be made and no request
    // may follow.
    settings.endpoints = {"https://[bad/{{target}}"};
    auto r = check_for_update(settings, kWindows, http.factory());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with("invalid URL")) << r.error().text;
    EXPECT_TRUE(http.requests.empty());
}

}  // namespace
}  // namespace tamri
