// Runs every case of the web-platform-tests URL data through Url::parse and
// prints "N passed, M failed". Fails unless every failing case is listed, with
// its reason, in expected_failures.txt next to this file, or, where an older
// IDNA stands in for UTS #46, in expected_failures_without_uts46.txt.
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "base/url.h"
#include "platform/idna.h"

namespace {

using nlohmann::json;
using tamri::Url;

// A file that cannot be opened yields an empty string, which main treats as a read failure.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// True when four hexadecimal digits start at `i`. The length check comes first, so `i` may lie
// near or past the end of the text.
bool is_hex4(const std::string& s, std::size_t i) {
    if (i + 4 > s.size()) return false;
    for (std::size_t k = i; k < i + 4; ++k) {
        if (!std::isxdigit(static_cast<unsigned char>(s[k]))) return false;
    }
    return true;
}

// The data holds unpaired UTF-16 surrogates, which a browser turns into
// U+FFFD before parsing and which the JSON reader refuses; replace them the
// same way first.
std::string replace_lone_surrogates(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    auto unit_at = [&](std::size_t i) -> long {
        if (i + 1 < text.size() && text[i] == '\\' && text[i + 1] == 'u' && is_hex4(text, i + 2)) {
            return std::stol(text.substr(i + 2, 4), nullptr, 16);
        }
        return -1;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        const long unit = unit_at(i);
        if (unit < 0) {  // some other escape: copy it whole
            out.append(text, i, 2);
            i += 2;
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long next = unit_at(i + 6);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                out.append(text, i, 12);
                i += 12;
                continue;
            }
            out += "\\uFFFD";
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            out += "\\uFFFD";
        } else {
            out.append(text, i, 6);
        }
        i += 6;
    }
    return out;
}

using CaseKey = std::pair<std::string, std::string>;  // input, base ("null" when none)

CaseKey key_of(const json& c) {
    return {c["input"].get<std::string>(),
            c["base"].is_null() ? "null" : c["base"].get<std::string>()};
}

// One JSON object a line: {"input": ..., "base": ..., "reason": ...}; lines
// starting with '#' are comments.
void read_expected_failures(const std::string& path, std::set<CaseKey>& keys) {
    std::ifstream f(path);
    if (!f) {
        std::cerr << "cannot read " << path << "\n";
        // Status 2 marks a broken set-up, apart from the 1 that main returns for unexpected
        // failures.
        std::exit(2);
    }
    for (std::string line; std::getline(f, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The list goes through the same replacement as the test data; otherwise a case with a
        // lone surrogate would be refused here or have a key that never matches.
        const json entry = json::parse(replace_lone_surrogates(line));
        if (!entry.contains("reason") || entry["reason"].get<std::string>().empty()) {
            std::cerr << "expected failure without a reason: " << line << "\n";
            std::exit(2);
        }
        keys.insert(key_of(entry));
    }
}

std::string host_with_port(const Url& u) {
    std::string s = u.host().value_or("");
    if (u.port()) s += ":" + std::to_string(*u.port());
    return s;
}

// Compares one expected case; returns what differs, empty when it passes.
std::string check(const json& c) {
    std::optional<Url> base;
    if (!c["base"].is_null()) {
        auto b = Url::parse(c["base"].get<std::string>());
        // When the case expects failure, a base that does not parse already satisfies it, and the
        // input is not tried.
        if (!b) return c.value("failure", false) ? "" : "base failed: " + b.error().text;
        base = std::move(*b);
    }
    // The parser receives a pointer into `base`, or null when the case has none, so `base` has to
    // stay in place during the call.
    const auto url = Url::parse(c["input"].get<std::string>(), base ? &*base : nullptr);
    if (c.value("failure", false))
        return url ? "parsed as " + url->href() + ", expected failure" : "";
    if (!url) return "failed: " + url.error().text;

    const std::pair<const char*, std::string> fields[] = {
        {"href", url->href()},
        {"protocol", url->protocol()},
        {"username", url->username()},
        {"password", url->password()},
        {"host", host_with_port(*url)},
        {"hostname", url->hostname()},
        {"port", url->port() ? std::to_string(*url->port()) : ""},
        {"pathname", url->pathname()},
        {"search", url->search()},
        {"hash", url->hash()},
        {"origin", url->origin()},
    };
    std::string diff;
    for (const auto& [name, actual] : fields) {
        // Attributes the case does not give are left uncompared instead of counting as empty.
        if (!c.contains(name)) continue;
        const auto expected = c[name].get<std::string>();
        if (expected != actual)
            diff += std::string(name) + ": expected \"" + expected + "\", got \"" + actual + "\"; ";
    }
    return diff;
}

}  // namespace

int main() {
    // Has to come before the first parse, so that all hosts, those of base addresses included, use
    // this conversion.
    tamri::give_url_parser_domain_to_ascii(tamri::domain_to_ascii);
    const std::string path = std::string(TAMRI_TESTDATA_DIR) + "/url/urltestdata.json";
    const std::string text = read_file(path);
    if (text.empty()) {
        std::cerr << "cannot read " << path << "\n";
        return 2;
    }
    const json cases = json::parse(replace_lone_surrogates(text));
    std::set<CaseKey> expected_failures;
    const std::string list = TAMRI_URL_EXPECTED_FAILURES;
    read_expected_failures(list, expected_failures);
    if (!tamri::domain_to_ascii_is_uts46()) {
        std::cout << "domain names without UTS #46: also expecting the failures listed in "
                     "expected_failures_without_uts46.txt\n";
        // Drops the last four characters, ".txt", to build the second name, so the configured path
        // must end in that extension. Both lists go into the same set.
        read_expected_failures(list.substr(0, list.size() - 4) + "_without_uts46.txt",
                               expected_failures);
    }

    int passed = 0, failed = 0, unexpected = 0;
    for (const json& c : cases) {
        if (!c.is_object()) continue;  // comments
        const std::string diff = check(c);
        if (diff.empty()) {
            ++passed;
            // A listed case that passes is only printed as a hint that its entry is out of date;
            // it does not change the exit status.
            if (expected_failures.contains(key_of(c))) {
                std::cout << "listed as an expected failure but passes: " << json(c["input"]).dump()
                          << "\n";
            }
            continue;
        }
        ++failed;
        const bool listed = expected_failures.contains(key_of(c));
        if (!listed) ++unexpected;
        std::cout << (listed ? "expected failure: " : "FAIL: ") << json(c["input"]).dump()
                  << " base " << c["base"].dump() << ": " << diff << "\n";
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    // Listed failures count in the printed total but not here: 5 failures of which 5 are listed
    // return 0, and a single unlisted one returns 1.
    return unexpected == 0 ? 0 : 1;
}
