// Url::parse on arbitrary bytes, alone and against bases of each kind. Beyond
// crashes, it checks that what the parser prints reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/url.h"

namespace {

using tamri::Url;

[[noreturn]] void broken(const char* what, std::string_view input, const std::string& href) {
    std::fprintf(stderr, "%s\ninput: %.*s\nhref:  %s\n", what, static_cast<int>(input.size()),
                 input.data(), href.c_str());
    std::abort();
}

const Url& base(const char* text) {
    // The bases are parsed once and live for the whole run.
    return *new Url(*Url::parse(text));
}

void check(const Url& url, std::string_view input) {
    const std::string& href = url.href();
    for (char c : href) {
        // Everything but an opaque path's spaces is escaped or ASCII.
        if (c < 0x20 || c > 0x7e) broken("href holds a control or non-ASCII byte", input, href);
    }
    if (!href.starts_with(url.protocol())) {
        broken("href does not start with the scheme", input, href);
    }
    if (url.host() && href.find(*url.host()) == std::string::npos) {
        broken("host missing from href", input, href);
    }

    const auto again = Url::parse(href);
    if (!again) broken(("href does not parse again: " + again.error().text).c_str(), input, href);
    if (again->href() != href) {
        broken(("href changes when parsed again: " + again->href()).c_str(), input, href);
    }
    if (again->origin() != url.origin()) broken("origin changes when parsed again", input, href);

    // An absolute URL ignores any base.
    const auto with_base = Url::parse(href, &url);
    if (!with_base || with_base->href() != href) {
        broken("href read against itself differs", input, href);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Url* const bases[] = {
        nullptr,
        &base("https://user:pass@example.com:8080/a/b/c?q#f"),
        &base("file:///C:/dir/file?q"),
        &base("file://server/share/x"),
        &base("foo://host/p/q"),
        &base("foo:/p/q"),
        &base("data:text/plain,opaque?q"),
    };
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const Url* b : bases) {
        if (const auto url = Url::parse(input, b)) check(*url, input);
    }
    return 0;
}
