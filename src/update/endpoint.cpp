/*
 * Builds the address to request from an endpoint template. The template is parsed first, tokens
 * are replaced in the normalized text, and the result is parsed again, so the caller gets a
 * checked Url or a parse error.
 */
#include "update/endpoint.h"

#include <array>
#include <cstdio>
#include <utility>

namespace tamri {
namespace {

void replace_all(std::string& text, std::string_view token, std::string_view value) {
    std::size_t pos = 0;
    while ((pos = text.find(token, pos)) != std::string::npos) {
        text.replace(pos, token.size(), value);
        // Steps over the inserted value, so a value that contains its own token cannot make the
        // loop endless.
        pos += value.size();
    }
}

}  // namespace

std::string encode_version_for_url(std::string_view version) {
    std::string out;
    // Unsigned, because a byte such as 0xC3 would be negative as a signed char and would not
    // format as two hex digits.
    for (unsigned char c : version) {
        if (c <= 0x1f || c >= 0x7f || c == '+') {
            // Holds '%', two hex digits and the terminator: '+' becomes "%2B", so "1.2.0+5" goes
            // out as "1.2.0%2B5".
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

Result<Url> endpoint_address(std::string_view endpoint, const UpdateTarget& target) {
    auto parsed = Url::parse(endpoint);
    if (!parsed) return std::unexpected(parsed.error());
    std::string text = parsed->href();

    const std::string version = encode_version_for_url(target.current_version);
    // The token table points at this string and at version, so both must outlive the replacement
    // loop.
    const std::string kind(installer_kind_name(target.installer_kind));
    // One token after the other, in this fixed order; the path form first,
    // because the parser percent-encodes braces there but not in the query.
    const std::array<std::pair<std::string_view, const std::string*>, 8> tokens{{
        {"%7B%7Bcurrent_version%7D%7D", &version},
        {"%7B%7Btarget%7D%7D", &target.target},
        {"%7B%7Barch%7D%7D", &target.arch},
        {"%7B%7Bbundle_type%7D%7D", &kind},
        {"{{current_version}}", &version},
        {"{{target}}", &target.target},
        {"{{arch}}", &target.arch},
        {"{{bundle_type}}", &kind},
    }};
    for (const auto& [token, value] : tokens) replace_all(text, token, *value);
    return Url::parse(text);
}

}  // namespace tamri
