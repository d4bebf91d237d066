// The URL parser's working record, and the bridge between it and Url.
// Internal to src/base/url*.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace tamri {
namespace url_detail {

// A URL while the parser builds it. The path is kept serialised ("/a/b" for
// the segments "a" and "b"), or holds the opaque path text.
struct Record {
    std::string scheme;
    std::string username, password;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    std::string path;
    bool opaque_path = false;
    std::optional<std::string> query, fragment;
};

}  // namespace url_detail

// Reads the private spans of a Url (a base URL for the parser) and builds a
// Url from a finished record.
class UrlBuilder {
  public:
    static void copy_authority(const Url& from, url_detail::Record& to);
    static std::string_view path(const Url& u);
    static std::optional<std::string> query(const Url& u);
    static bool opaque_path(const Url& u);
    static Url build(const url_detail::Record& r);
};

}  // namespace tamri
