/*
 * Checks the URL parser: the parts it reads, how relative input resolves against a base, what it
 * rejects, and how it uses the domain conversion the program gives it. That conversion is state
 * shared by the whole parser, so the test that swaps it does so through a scoped guard. The other
 * tests rely on a working conversion being in place.
 */
#include "base/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/idna.h"

namespace tamri {
namespace {

// What the navigation decision and the update endpoint read from a URL; the
// full standard is covered by the url_conformance run.
struct Case {
    std::string input, href, scheme;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    std::string pathname, search;
};

TEST(Url, ParsesTheFormsTheShellDecidesOn) {
    const std::string token(48, 'a');
    const std::string entry = "http://127.0.0.1:47821/desktop/enter?token=" + token;
    const Case cases[] = {
        {"HTTPS://Example.COM/x", "https://example.com/x", "https", "example.com", {}, "/x", ""},
        {"http://0x7f.1/", "http://127.0.0.1/", "http", "127.0.0.1", {}, "/", ""},
        {"http://2130706433:80", "http://127.0.0.1/", "http", "127.0.0.1", {}, "/", ""},
        {"https://127.0.0.1:1/", "https://127.0.0.1:1/", "https", "127.0.0.1", 1, "/", ""},
        {"http://[::1]:8080/", "http://[::1]:8080/", "http", "[::1]", 8080, "/", ""},
        {"http://localhost", "http://localhost/", "http", "localhost", {}, "/", ""},
        {"mailto:someone@example.com",
         "mailto:someone@example.com",
         "mailto",
         std::nullopt,
         {},
         "someone@example.com",
         ""},
        {"file:///C:/x", "file:///C:/x", "file", "", {}, "/C:/x", ""},
        {"about:blank", "about:blank", "about", std::nullopt, {}, "blank", ""},
        {"https://h/a/{{x}}?q={{y}}",
         "https://h/a/%7B%7Bx%7D%7D?q={{y}}",
         "https",
         "h",
         {},
         "/a/%7B%7Bx%7D%7D",
         "?q={{y}}"},
        {entry, entry, "http", "127.0.0.1", 47821, "/desktop/enter", "?token=" + token},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const auto url = Url::parse(c.input);
        ASSERT_TRUE(url) << url.error().text;
        EXPECT_EQ(url->href(), c.href);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->pathname(), c.pathname);
        EXPECT_EQ(url->search(), c.search);
        // What the parser prints, it reads back the same.
        const auto again = Url::parse(url->href());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->href(), url->href());
    }
}

TEST(Url, ResolvesAgainstABase) {
    const auto base = Url::parse("https://h/a/b?q#f");
    ASSERT_TRUE(base);
    // The base's last segment "b" is replaced, so "c" gives "/a/c", and extra ".." stop at the
    // root. Empty input keeps the query but drops the fragment. Backslashes count as slashes.
    // "http:z" has another scheme than the base, so "z" becomes the host.
    const std::pair<const char*, const char*> cases[] = {
        {"c", "https://h/a/c"},      {"../../../c", "https://h/c"},  {"?x", "https://h/a/b?x"},
        {"#g", "https://h/a/b?q#g"}, {"//other/", "https://other/"}, {"\\x\\.\\y", "https://h/x/y"},
        {"", "https://h/a/b?q"},     {"http:z", "http://z/"},
    };
    for (const auto& [input, href] : cases) {
        const auto url = Url::parse(input, &*base);
        ASSERT_TRUE(url) << input;
        EXPECT_EQ(url->href(), href) << input;
    }
}

TEST(Url, RejectsMalformedInputWithAPlainError) {
    // Several sit just past a limit: 256 in an IPv4 part, 0x100000000 as a whole address, port
    // 65536. The explicit length 12 keeps the NUL inside the host, where a plain literal would end
    // at it.
    const std::string cases[] = {
        "",
        "   ",
        "no scheme",
        "//host/",
        "http://",
        "http://[::1",
        "http://[::1::2]/",
        "http://1.2.3.256/",
        "http://0x100000000/",
        "http://h:65536/",
        "http://h:8o/",
        "http://exa mple.com/",
        "http://a<b/",
        "http://user@/",
        std::string("http://h\0st/", 12),
        "http://\xff\xfe/",
        "http://%ff/",
    };
    for (const std::string& input : cases) {
        const auto url = Url::parse(input);
        // The message is built only when the check fails, that is when there is a URL to print.
        ASSERT_FALSE(url) << input << " parsed as " << url->href();
        EXPECT_TRUE(url.error().text.starts_with("invalid URL: ")) << url.error().text;
    }
}

std::vector<std::string> g_asked;  // what the stand-in conversion was given

Result<std::string> stand_in_conversion(std::string_view domain, bool be_strict) {
    g_asked.emplace_back(domain);
    // Strict requests fail, so a successful parse shows that the parser asked for the lenient
    // conversion.
    if (be_strict) return fail("strict");
    return std::string("converted.test");
}

// The conversion given for the length of a test, the system's one after it.
class GivenConversion {
  public:
    explicit GivenConversion(DomainToAscii convert) { give_url_parser_domain_to_ascii(convert); }
    // Runs on an early return from a failed ASSERT too, so later tests get the system's conversion
    // back. It does not restore an outer guard's, so guards must not be nested.
    ~GivenConversion() { give_url_parser_domain_to_ascii(domain_to_ascii); }
};

TEST(Url, DomainNamesAreConvertedByWhatTheProgramGave) {
    g_asked.clear();
    {
        GivenConversion given(stand_in_conversion);
        // Percent-decoded, not yet mapped: mapping is the conversion's job.
        const auto url = Url::parse("http://B%C3%BCcher.Example:81/");
        ASSERT_TRUE(url) << url.error().text;
        EXPECT_EQ(url->href(), "http://converted.test:81/");
        // The literal is split because "c" is a hex digit and would be read as part of the \xbc
        // escape.
        EXPECT_EQ(g_asked, std::vector<std::string>{"B\xc3\xbc"
                                                    "cher.Example"});
    }
    {
        GivenConversion none(nullptr);
        for (const char* input : {"http://example.com/", "https://127.0.0.1:1/"}) {
            const auto url = Url::parse(input);
            ASSERT_FALSE(url) << input;
            EXPECT_EQ(url.error().text,
                      "invalid URL: domain names cannot be read (the program gave the parser no "
                      "IDNA)");
        }
        // What needs no conversion still parses.
        EXPECT_TRUE(Url::parse("http://[::1]:8080/"));
        // Hosts of schemes the standard does not list as special are kept opaque, without
        // conversion.
        EXPECT_TRUE(Url::parse("tamri-x://opaque.host/"));
        EXPECT_TRUE(Url::parse("mailto:someone@example.com"));
    }
    // Both guards are gone, so the system's conversion lowercases the name and encodes it as
    // Punycode.
    EXPECT_EQ(Url::parse("http://B%C3%BCcher.Example/")->host(), "xn--bcher-kva.example");
}

}  // namespace
}  // namespace tamri
