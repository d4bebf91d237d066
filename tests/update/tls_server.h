// A real HTTPS server on 127.0.0.1 for update tests. Its certificate is
// issued by a throw-away CA that the test makes with the openssl tool, so
// only clients told about that CA trust it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tamri::testing {

// A folder under the system's temporary folder, removed with its content.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// CA and server certificate files, made once per test program.
struct TestPki {
    std::string ca_file;    // PEM of the CA: the extra trust anchor
    std::string cert_file;  // server certificate for IP 127.0.0.1 only
    std::string key_file;
    std::string other_ca_file;  // PEM of a CA that issued nothing the server uses
};
const TestPki& test_pki();

struct SeenRequest {
    std::string target;  // path and query as sent
    std::string accept;
    std::string user_agent;
};

struct Route {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::string location;         // sent when not empty
    std::size_t break_after = 0;  // when not 0: announce the whole body, send this much, hang up
    // When not 0: the body one byte at a time, this many milliseconds apart.
    int drip_ms = 0;
    bool announce_length = true;  // false: chunked, without a Content-Length
};

class TlsServer {
  public:
    TlsServer();  // listens at once on 127.0.0.1 and a free port
    ~TlsServer();

    int port() const { return port_; }
    std::string url(const std::string& path) const;

    // Unrouted paths answer 404.
    void route(const std::string& path, Route route);
    std::vector<SeenRequest> seen() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace tamri::testing
