// HTTPS client for the updater: GET requests whose whole body is kept in
// memory. Only https is spoken, also across redirects; certificates and host
// names are always verified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel_signal.h"
#include "base/http_time_limit.h"
#include "base/result.h"

namespace tamri {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpResponse {
    int status = 0;
    std::string reason;  // the standard reason phrase of `status`, or the server's when unknown
    std::string body;    // the whole body; moved out, never copied, by callers that keep it
    // Set when the response had arrived but its body could not be read to
    // the end (connection broken, size limit): `body` is then incomplete.
    // A body shorter than its Content-Length is such a body too.
    std::optional<std::string> body_error;
};

struct HttpOptions {
    // PEM file of extra trust anchors, added to the system's store.
    std::string extra_ca_file;
    // A body longer than this fails with `body_error`; 0 means no limit.
    std::size_t max_body_bytes = 0;
    // Past it the request fails, or its body is cut short with `body_error`.
    HttpTimeLimit time_limit;
    // Called on the requesting thread once the final response's headers are
    // in (0 bytes) and after each part of its body: bytes so far, and the
    // announced length when there is one.
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> on_progress;
    // When given, cancelling it stops a request under way: it fails, or its
    // body is cut short, with kHttpCancelledText. With libsoup that is at
    // once; the Windows client closes the request, which ends a read at once
    // while bytes still come, and one blocked on a silent server at the
    // receive time-out.
    std::shared_ptr<CancelSignal> cancel;
};

inline constexpr const char* kHttpCancelledText = "the transfer was cancelled";

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // Sends a GET request and follows redirects. Fails (with the network or
    // TLS library's own text) when no final response arrived.
    virtual Result<HttpResponse> get(const std::string& url,
                                     const std::vector<HttpHeader>& headers) = 0;
};

// A fresh client; nothing is shared between clients, except that a TLS
// session with a server this process has already verified may be resumed.
Result<std::unique_ptr<HttpClient>> make_http_client(const HttpOptions& options);

}  // namespace tamri
