// The update check and its HTTPS client against a real TLS server on
// 127.0.0.1 whose certificate comes from a CA made by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/http.h"
#include "tls_server.h"
#include "update/check.h"

namespace tamri {
namespace {

using testing::Route;
using testing::test_pki;
using testing::TlsServer;

// The running version and platform. Version 0.1.0 is what a manifest has to beat to be offered,
// and the missing fourth value appears as "unknown" in a templated address.
const UpdateTarget kTarget{"0.1.0", "linux", "x86_64", std::nullopt};

// The platform key has to match the system and architecture in kTarget for the release to apply.
// These tests look only at whether the version is offered; the package address is never requested.
std::string manifest(const std::string& version) {
    return R"({"version":")" + version +
           R"(","notes":"n","platforms":{"linux-x86_64":{"url":"https://127.0.0.1/p.bin","signature":"s"}}})";
}

// Copies the options before changing the CA file, so whatever else the check asks of its client
// still reaches make_http_client.
HttpClientFactory trusting_test_ca() {
    return [](const HttpOptions& options) {
        HttpOptions o = options;
        o.extra_ca_file = test_pki().ca_file;
        return make_http_client(o);
    };
}

// Flattens the two layers of a result into text: a failed check, a check that found nothing to
// offer, or an offered version. One comparison then covers both the kind of outcome and its
// detail.
std::string outcome(const CheckResult& r) {
    if (!r) return "error: " + r.error().text;
    return *r ? "offer " + (*r)->version : "none";
}

// GoogleTest builds a new fixture for each test, so the routes and the list of seen requests start
// empty every time.
class HttpsCheck : public ::testing::Test {
  protected:
    CheckResult check(std::vector<std::string> endpoints,
                      HttpClientFactory factory = trusting_test_ca()) {
        UpdaterSettings settings;
        settings.endpoints = std::move(endpoints);
        return check_for_update(settings, kTarget, factory);
    }
    // The requested paths in the order the server lists them, which shows both which endpoints
    // were asked and where the check stopped.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& s : server.seen()) out.push_back(s.target);
        return out;
    }
    TlsServer server;
};

// Status 204 is a final answer: the result is "none" although /b would have offered 0.2.0, and /b
// is never asked.
TEST_F(HttpsCheck, NoContentEndsTheCheckBeforeLaterEndpoints) {
    server.route("/a", Route{.status = 204});
    server.route("/b", Route{.body = manifest("0.2.0")});
    EXPECT_EQ(outcome(check({server.url("/a"), server.url("/b")})), "none");
    EXPECT_EQ(targets(), (std::vector<std::string>{"/a"}));
}

// A successful status with an unreadable body stops the check with the parser's own message,
// unlike an error status, which moves on to the next endpoint.
TEST_F(HttpsCheck, ABodyThatIsNotJsonEndsTheCheck) {
    server.route("/a", Route{.body = "<html>gateway</html>", .content_type = "text/html"});
    server.route("/b", Route{.body = manifest("0.2.0")});
    EXPECT_EQ(outcome(check({server.url("/a"), server.url("/b")})),
              "error: parse error at line 1, column 1: syntax error while parsing value - invalid "
              "literal; last read: '<'");
    EXPECT_EQ(targets(), (std::vector<std::string>{"/a"}));
}

TEST_F(HttpsCheck, ServerErrorsAndMissingFilesAreSkippedWithoutAnError) {
    server.route("/a", Route{.status = 500, .body = "{}"});
    server.route("/c", Route{.body = manifest("0.2.0")});
    // /b has no route and answers 404, so this passes over both a 500 and a 404 before /c offers a
    // version.
    EXPECT_EQ(outcome(check({server.url("/a"), server.url("/b"), server.url("/c")})),
              "offer 0.2.0");
    // Here each endpoint answered, only with 404, so there is no connection error to report and
    // the general message is used.
    EXPECT_EQ(outcome(check({server.url("/x"), server.url("/y")})),
              "error: Could not fetch a valid release JSON from the remote");
}

TEST_F(HttpsCheck, AsksForJsonAndFillsTheTemplatedPathAndQuery) {
    // The route is given without a query, yet it must serve the request that carries one: a 404
    // would turn the outcome into an error. The manifest's version equals the running one, hence
    // "none".
    server.route("/linux/x86_64/0.1.0/unknown", Route{.body = manifest("0.1.0")});
    EXPECT_EQ(outcome(check({server.url("/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}"
                                        "?v={{current_version}}&k={{bundle_type}}")})),
              "none");
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/linux/x86_64/0.1.0/unknown?v=0.1.0&k=unknown");
    EXPECT_EQ(seen[0].accept, "application/json");
    EXPECT_EQ(seen[0].user_agent, "tamri-updater/0.1.0");
}

TEST_F(HttpsCheck, AnUnreachableEndpointIsRememberedUnlessALaterOneAnswers) {
    // A port that was just free on 127.0.0.1: connecting is refused.
    std::string closed;
    {
        // The server lives only inside this block. Once it is destroyed nobody listens on its
        // port, but the address remains in `closed`.
        TlsServer gone;
        closed = gone.url("/m");
    }
    server.route("/m", Route{.body = manifest("0.3.0")});
    EXPECT_EQ(outcome(check({closed, server.url("/m")})), "offer 0.3.0");
    // The second endpoint answers 404, which is skipped, so the remembered connection error is
    // what comes back; its text names the host, which the general message does not.
    auto r = check({closed, server.url("/404")});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text.find("127.0.0.1"), std::string::npos) << r.error().text;
}

TEST_F(HttpsCheck, ABrokenOrOversizedBodyEndsTheCheck) {
    // Announces the full length of the manifest but hangs up after 10 bytes.
    server.route("/cut", Route{.body = manifest("0.2.0"), .break_after = 10});
    // One byte over the limit, the smallest body that has to be refused.
    server.route("/big", Route{.body = std::string(kMaxManifestBytes + 1, ' ')});
    server.route("/ok", Route{.body = manifest("0.2.0")});
    auto cut = check({server.url("/cut"), server.url("/ok")});
    ASSERT_FALSE(cut);
    EXPECT_FALSE(cut.error().text.empty());
    EXPECT_EQ(outcome(check({server.url("/big"), server.url("/ok")})),
              "error: the response body is larger than 16777216 bytes");
    // /ok never appears: once an endpoint has started a successful answer, a damaged or oversized
    // body ends the check instead of passing to the next endpoint.
    EXPECT_EQ(targets(), (std::vector<std::string>{"/cut", "/big"}));
}

TEST_F(HttpsCheck, TrustsOnlyVerifiedCertificatesForTheRightHost) {
    server.route("/m", Route{.body = manifest("0.2.0")});
    // Without the test CA only the system's store counts.
    auto untrusted = check({server.url("/m")}, make_http_client);
    ASSERT_FALSE(untrusted);
    EXPECT_NE(untrusted.error().text.find("certificate"), std::string::npos)
        << untrusted.error().text;
    // The certificate names 127.0.0.1 only.
    auto wrong_host = check({"https://localhost:" + std::to_string(server.port()) + "/m"});
    ASSERT_FALSE(wrong_host);
    EXPECT_NE(wrong_host.error().text.find("certificate"), std::string::npos)
        << wrong_host.error().text;
    // Both refusals happen during the TLS handshake, before a request is sent, so the server has
    // seen none.
    EXPECT_TRUE(server.seen().empty());
    // Anchors of another CA, even one of the same name, do not vouch for it.
    auto other_ca = check({server.url("/m")}, [](const HttpOptions& options) {
        HttpOptions o = options;
        o.extra_ca_file = test_pki().other_ca_file;
        return make_http_client(o);
    });
    ASSERT_FALSE(other_ca);
    EXPECT_NE(other_ca.error().text.find("certificate"), std::string::npos)
        << other_ca.error().text;
}

TEST_F(HttpsCheck, TrustsTheCaFileOfTheSettingsBesidesTheSystemStore) {
    server.route("/m", Route{.body = manifest("0.2.0")});
    UpdaterSettings settings;
    settings.endpoints = {server.url("/m")};
    // The plain factory is used here, so trust in the test server can come only from this setting
    // being passed on to the client's options.
    settings.extra_ca_file = test_pki().ca_file;
    EXPECT_EQ(outcome(check_for_update(settings, kTarget, make_http_client)), "offer 0.2.0");
}

TEST_F(HttpsCheck, SpeaksHttpsOnlyEvenAcrossRedirects) {
    server.route("/m", Route{.body = manifest("0.2.0")});
    server.route("/moved", Route{.status = 302, .location = server.url("/m")});
    // Same host, port and path as the permitted redirect; only the scheme differs, so the refusal
    // can be due to nothing else.
    server.route("/down",
                 Route{.status = 302,
                       .location = "http://127.0.0.1:" + std::to_string(server.port()) + "/m"});
    EXPECT_EQ(outcome(check({server.url("/moved")})), "offer 0.2.0");

    auto downgraded = check({server.url("/down")});
    ASSERT_FALSE(downgraded);
    EXPECT_NE(downgraded.error().text.find("http"), std::string::npos) << downgraded.error().text;

    auto plain = check({"http://127.0.0.1:" + std::to_string(server.port()) + "/m"});
    ASSERT_FALSE(plain);
    EXPECT_NE(plain.error().text.find("http"), std::string::npos) << plain.error().text;
    // /m appears once, from the permitted redirect. Neither the downgraded redirect nor the plain
    // address led to a further request.
    EXPECT_EQ(targets(), (std::vector<std::string>{"/moved", "/m", "/down"}));
}

TEST_F(HttpsCheck, FollowsRelativeRedirectsButNotForever) {
    server.route("/m", Route{.body = manifest("0.2.0")});
    // A relative location is resolved against the address that sent it, so "m" seen from /relative
    // becomes /m.
    server.route("/relative", Route{.status = 307, .location = "m"});
    server.route("/loop", Route{.status = 301, .location = "/loop"});
    EXPECT_EQ(outcome(check({server.url("/relative")})), "offer 0.2.0");

    // This check adds 11 requests to the 2 that /relative and /m took above, which gives the total
    // compared below.
    auto loop = check({server.url("/loop")});
    ASSERT_FALSE(loop);
    EXPECT_NE(loop.error().text.find("redirects"), std::string::npos) << loop.error().text;
    // The first request and ten redirects followed.
    EXPECT_EQ(server.seen().size(), 2u + 11u);
}

TEST(HttpClient, KeepsTheStatusReasonAndBodyAndRefusesABadCaFile) {
    TlsServer server;
    server.route("/gone", Route{.status = 410, .body = "bye", .content_type = "text/plain"});
    auto client = make_http_client(HttpOptions{.extra_ca_file = test_pki().ca_file});
    ASSERT_TRUE(client) << client.error().text;
    auto r = (*client)->get(server.url("/gone"), {{"Accept", "application/octet-stream"}});
    ASSERT_TRUE(r) << r.error().text;
    // An error status is still a successful get: status, reason and body come back, and judging
    // them is left to the caller.
    EXPECT_EQ(r->status, 410);
    EXPECT_EQ(r->reason, "Gone");
    EXPECT_EQ(r->body, "bye");
    EXPECT_FALSE(r->body_error);
    EXPECT_EQ(server.seen().at(0).accept, "application/octet-stream");

    // Client creation itself fails, both for a file that does not exist and for a PEM file that
    // holds a key instead of a certificate. Falling back silently to the system store would hide
    // the mistake.
    EXPECT_FALSE(make_http_client(HttpOptions{.extra_ca_file = "/nonexistent/ca.pem"}));
    EXPECT_FALSE(make_http_client(HttpOptions{.extra_ca_file = test_pki().key_file}));
    // A line break in a header value would start a second header, so the call fails.
    EXPECT_FALSE((*client)->get(server.url("/gone"), {{"X-Evil", "a\r\nHost: other"}}));
}

// A client that trusts the test CA, with `options` otherwise.
std::unique_ptr<HttpClient> test_client(HttpOptions options = {}) {
    // Replaces any CA file the caller has set.
    options.extra_ca_file = test_pki().ca_file;
    auto client = make_http_client(options);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. Callers therefore check for null themselves.
    EXPECT_TRUE(client) << client.error().text;
    return client ? std::move(*client) : nullptr;
}

std::string lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(HttpTransfer, ADrippingServerIsCutOffAtTheTimeLimitWhichGrowsWithTheBody) {
    TlsServer server;
    const std::string long_body(200, 'x');  // 20 s at a byte per 100 ms
    const std::string short_body(20, 'x');  // 2 s
    server.route("/long", Route{.body = long_body, .drip_ms = 100});
    server.route("/long-chunked",
                 Route{.body = long_body, .drip_ms = 100, .announce_length = false});
    server.route("/short", Route{.body = short_body, .drip_ms = 100});
    server.route("/short-chunked",
                 Route{.body = short_body, .drip_ms = 100, .announce_length = false});
    using std::chrono::milliseconds;
    struct Case {
        const char* path;
        HttpTimeLimit limit;
        bool whole;
    };
    // A limit is a base time plus one second for each given number of bytes received; 0 means no
    // growth. For /long-chunked about 15 bytes arrive in 1.5 s, adding only some 0.015 s. For
    // /short, 10 bytes a second add 2.5 s of allowance each second, so the limit stays ahead until
    // all 20 bytes are in.
    const Case cases[] = {
        {"/long", {milliseconds(1500), 0}, false},
        // One more second per 1000 bytes received: far too little for a drip.
        {"/long-chunked", {milliseconds(1500), 1000}, false},
        // 1 s alone would cut these off; 4 bytes per extra second gives 6 s.
        {"/short", {milliseconds(1000), 4}, true},
        {"/short-chunked", {milliseconds(1000), 4}, true},
    };
    for (const Case& c : cases) {
        auto client = test_client(HttpOptions{.time_limit = c.limit});
        ASSERT_TRUE(client);
        auto r = client->get(server.url(c.path), {});
        // Even a transfer that is cut off returns a response, since the headers did arrive; the
        // failure is in body_error.
        ASSERT_TRUE(r) << c.path << ": " << r.error().text;
        EXPECT_EQ(r->status, 200) << c.path;
        if (c.whole) {
            EXPECT_FALSE(r->body_error) << c.path << ": " << *r->body_error;
            EXPECT_EQ(r->body, short_body) << c.path;
        } else {
            ASSERT_TRUE(r->body_error) << c.path;
            // The 1.5 s limit is reported as 2 whole seconds. Lowering the case keeps the
            // comparison independent of how the message is capitalised.
            EXPECT_EQ(lower(*r->body_error),
                      "the transfer from 127.0.0.1 did not finish within 2 seconds")
                << c.path;
        }
    }
}

TEST(HttpTransfer, ABodyShorterThanItsContentLengthIsBroken) {
    TlsServer server;
    server.route("/cut", Route{.body = std::string(100000, 'p'),
                               .content_type = "application/octet-stream",
                               .break_after = 40000});
    auto client = test_client();
    ASSERT_TRUE(client);
    auto r = client->get(server.url("/cut"), {});
    ASSERT_TRUE(r) << r.error().text;
    // The missing bytes show up in body_error while the get itself succeeds, so callers have to
    // look at both before using the body.
    ASSERT_TRUE(r->body_error);
    EXPECT_LT(r->body.size(), 100000u);
}

TEST(HttpTransfer, ReportsProgressUpToTheAnnouncedLengthOrWithoutOne) {
    TlsServer server;
    const std::string body(300000, 'b');
    server.route("/p", Route{.body = body, .content_type = "application/octet-stream"});
    server.route("/p-chunked",
                 Route{.body = std::string(30, 'c'), .drip_ms = 10, .announce_length = false});
    struct Seen {
        std::uint64_t received;
        std::optional<std::uint64_t> total;
    };
    for (const auto& [path, size, total] :
         {std::tuple{"/p", std::uint64_t{300000}, std::optional<std::uint64_t>(300000)},
          std::tuple{"/p-chunked", std::uint64_t{30}, std::optional<std::uint64_t>()}}) {
        // Declared before the client because the callback holds a reference to it and must not
        // outlive it.
        std::vector<Seen> seen;
        auto client = test_client(
            HttpOptions{.on_progress = [&](std::uint64_t r, std::optional<std::uint64_t> t) {
                seen.push_back({r, t});
            }});
        ASSERT_TRUE(client);
        auto r = client->get(server.url(path), {});
        ASSERT_TRUE(r && !r->body_error) << path;
        // At least a report of 0 bytes at the start and one with the full size at the end; how
        // many come between is left open.
        ASSERT_GE(seen.size(), 2u) << path;
        EXPECT_EQ(seen.front().received, 0u) << path;
        EXPECT_EQ(seen.back().received, size) << path;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // The total has to be the same from the first report on, and stay empty throughout for
            // the chunked body.
            EXPECT_EQ(seen[i].total, total) << path;
            if (i > 0) {
                EXPECT_GE(seen[i].received, seen[i - 1].received) << path;
            }
        }
    }
}

TEST(HttpTransfer, ACancelFromAnotherThreadStopsEvenAStalledTransfer) {
    TlsServer server;
    // Headers at once, then nothing for a minute.
    server.route("/stalled", Route{.body = "xy", .drip_ms = 60000});
    server.route("/m", Route{.body = manifest("0.2.0")});
    // Shared, because the client's options, the cancelling thread and this test all use the same
    // signal.
    auto cancel = std::make_shared<CancelSignal>();
    std::mutex mutex;
    std::condition_variable cv;
    bool headers_in = false;
    // The first progress report releases the cancelling thread, so the cancel falls inside the
    // transfer and not before it.
    auto client = test_client(HttpOptions{.on_progress =
                                              [&](std::uint64_t, std::optional<std::uint64_t>) {
                                                  std::lock_guard lock(mutex);
                                                  headers_in = true;
                                                  cv.notify_all();
                                              },
                                          .cancel = cancel});
    ASSERT_TRUE(client);
    std::thread canceller([&] {
        std::unique_lock lock(mutex);
        // The predicate covers a report that comes before this thread starts to wait: the flag is
        // already set, so the wait returns at once.
        cv.wait(lock, [&] { return headers_in; });
        cancel->cancel();
    });
    auto asked = std::chrono::steady_clock::now();
    auto r = client->get(server.url("/stalled"), {});
    auto waited = std::chrono::steady_clock::now() - asked;
    // Joined ahead of the assertions, because an ASSERT that returned with the thread still
    // joinable would end the program.
    canceller.join();
    ASSERT_TRUE(r) << r.error().text;
    // A cancel during the body is reported in body_error, next to the status already received; a
    // get begun after the cancel fails as a whole, as checked below.
    EXPECT_EQ(r->body_error, std::optional<std::string>(kHttpCancelledText));
    EXPECT_EQ(r->body, "");
    // At the cancel, not when the silent server next sends or the client's
    // own 60 s receive time-out ends the read: half of that is far beyond
    // any machine's delay, and far below either.
    EXPECT_LT(waited, std::chrono::seconds(30));

    // Once cancelled, nothing more is asked.
    auto again = client->get(server.url("/m"), {});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, kHttpCancelledText);
    EXPECT_EQ(server.seen().size(), 1u);
}

}  // namespace
}  // namespace tamri
