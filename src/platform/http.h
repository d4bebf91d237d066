// HTTPS client for the updater: GET requests whose whole body is kept in
// memory. Only https is spoken, also across redirects; certificates and host
// names are always verified.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    std::optional<std::string> body_error;
};

struct HttpOptions {
    // PEM file of extra trust anchors, added to the system's store.
    std::string extra_ca_file;
    // A body longer than this fails with `body_error`; 0 means no limit.
    std::size_t max_body_bytes = 0;
};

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
