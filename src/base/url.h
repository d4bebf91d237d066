// URLs as web browsers parse and print them (the WHATWG URL Standard), so
// that the shell decides on the same address the web view loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tamri {

// UTS #46 ToASCII of a UTF-8 domain (the contract of platform/idna.h): the
// one step of host parsing that needs Unicode tables, which each platform has
// its own of.
using DomainToAscii = Result<std::string> (*)(std::string_view domain, bool be_strict);

// Gives the URL parser its conversion of domain names, once at start before
// any URL is parsed. Until then every host of a special scheme but a
// bracketed IPv6 address is refused, so a program that forgets it fails at
// once rather than deciding on hosts differently from the web view.
void give_url_parser_domain_to_ascii(DomainToAscii convert);

class Url {
  public:
    // Parses `input` against an optional base (the basic URL parser, without
    // a state override). Errors read "invalid URL: <what>".
    static Result<Url> parse(std::string_view input, const Url* base = nullptr);

    const std::string& href() const { return href_; }  // the serialisation
    std::string scheme() const;                        // lower case, without ':'
    std::string protocol() const;                      // with ':'
    std::string username() const;
    std::string password() const;
    // The serialised host ("127.0.0.1", "[::1]", "example.com" or an opaque
    // host); nullopt for a null host, "" for an empty one.
    std::optional<std::string> host() const;
    std::string hostname() const;               // host or ""
    std::optional<std::uint16_t> port() const;  // nullopt when absent or default
    std::string pathname() const;
    std::string search() const;  // "?query", or "" when the query is null or empty
    std::string hash() const;    // "#fragment", or "" when null or empty
    std::string origin() const;  // "null" for an opaque origin

  private:
    friend class UrlBuilder;
    Url() = default;  // only the parser makes URLs

    std::string_view part(std::size_t begin, std::size_t end) const {
        return std::string_view(href_).substr(begin, end - begin);
    }

    // The components are spans of href_: "scheme:" ["//" [user [":" pass] "@"]
    // host [":" port]] ["/."] path ["?" query] ["#" fragment].
    std::string href_;
    std::size_t scheme_end_ = 0;  // the ':' after the scheme
    std::size_t username_begin_ = 0, username_end_ = 0;
    std::size_t password_begin_ = 0, password_end_ = 0;
    std::size_t host_begin_ = 0, host_end_ = 0;
    std::size_t path_begin_ = 0;      // pathname, after any "/." guard
    std::size_t query_begin_ = 0;     // '?' or the end of the path
    std::size_t fragment_begin_ = 0;  // '#' or the end of the query
    std::optional<std::uint16_t> port_;
    bool has_host_ = false;
    bool has_query_ = false;
    bool opaque_path_ = false;
};

}  // namespace tamri
