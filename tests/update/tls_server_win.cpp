// The test HTTPS servers for a Windows test program under Wine: they run on
// the host, in tls_bench.py, which starts the program and tells it where to
// reach them (TAMRI_TLS_BENCH, TAMRI_TLS_PKI).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

#include "tls_server.h"

namespace tamri::testing {
namespace {

// Drives HTTPS servers that live in another process by sending one-line commands over a loopback
// TCP connection and waiting for a one-line answer to each. A TlsServer sends start and keeps the
// id and port it gets back; its route, seen and stop commands then name that id. All commands go
// through the single Bench, which connects on first use and serves one caller at a time. Failures
// surface as exceptions, except in the destructors, which swallow them. An environment variable
// that is unset or empty counts as a failure too.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) {
        throw std::runtime_error(std::string(name) +
                                 " is not set: run the test through tls_bench.py");
    }
    return value;
}

// One control connection per test program, shared by its servers.
class Bench {
  public:
    static Bench& get() {
        static Bench bench;
        return bench;
    }

    // The lock covers both the sending and the reading, so two threads cannot pick up each other's
    // answers. The line must hold no newline of its own, or the bench would see two commands.
    std::string ask(const std::string& line) {
        std::lock_guard lock(mutex_);
        std::string out = line + "\n";
        // send may take just part of the data, so the rest is offered again until all of it is
        // gone.
        for (std::size_t sent = 0; sent < out.size();) {
            int n = send(socket_, out.data() + sent, static_cast<int>(out.size() - sent), 0);
            if (n <= 0) throw std::runtime_error("lost the test server bench");
            sent += static_cast<std::size_t>(n);
        }
        for (;;) {
            // TCP keeps no message borders: an answer may come in pieces, or with further bytes
            // behind it. Those stay in pending_ for the next call.
            if (auto end = pending_.find('\n'); end != std::string::npos) {
                std::string answer = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return answer;
            }
            char buffer[65536];
            int n = recv(socket_, buffer, sizeof(buffer), 0);
            if (n <= 0) throw std::runtime_error("lost the test server bench");
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

  private:
    Bench() {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
        int port = std::stoi(environment("TAMRI_TLS_BENCH"));
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The socket is tested first, so connect is not tried on an invalid one.
        if (socket_ == INVALID_SOCKET ||
            connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            throw std::runtime_error("cannot reach the test server bench");
        }
    }

    std::mutex mutex_;
    SOCKET socket_ = INVALID_SOCKET;
    std::string pending_;
};

void expect_ok(const std::string& answer) {
    if (answer != "ok") throw std::runtime_error("test server bench: " + answer);
}

}  // namespace

TempFolder::TempFolder() {
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        auto candidate = base / ("tamri-test-" + std::to_string(random()));
        // create_directory returns false when the name is already taken, which leads to another
        // random name; other failures throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
    // With an error_code, remove_all reports failures there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

const TestPki& test_pki() {
    // Wine shows the host's root as drive Z:.
    static const TestPki pki = [] {
        std::string d = "Z:" + environment("TAMRI_TLS_PKI");
        return TestPki{d + "/ca.pem", d + "/server.pem", d + "/server.key", d + "/other-ca.pem"};
    }();
    return pki;
}

struct TlsServer::Impl {
    std::string id;
};

TlsServer::TlsServer() : impl_(std::make_unique<Impl>()) {
    std::string answer = Bench::get().ask("start");
    // An answer such as "7 40123" gives the id "7" and port 40123; one without a space is reported
    // as an error.
    auto space = answer.find(' ');
    if (space == std::string::npos) throw std::runtime_error("test server bench: " + answer);
    impl_->id = answer.substr(0, space);
    port_ = std::stoi(answer.substr(space + 1));
}

TlsServer::~TlsServer() {
    try {
        Bench::get().ask("stop " + impl_->id);
    } catch (...) {
        // The bench ends its servers with the program anyway.
    }
}

std::string TlsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void TlsServer::route(const std::string& path, Route route) {
    nlohmann::json r{{"path", path},
                     {"status", route.status},
                     {"body", route.body},
                     {"content_type", route.content_type},
                     {"location", route.location},
                     {"break_after", route.break_after},
                     {"drip_ms", route.drip_ms},
                     {"announce_length", route.announce_length}};
    // dump() without an indent writes one line and escapes newlines inside the body, which keeps
    // the command whole.
    expect_ok(Bench::get().ask("route " + impl_->id + " " + r.dump()));
}

std::vector<SeenRequest> TlsServer::seen() const {
    auto list = nlohmann::json::parse(Bench::get().ask("seen " + impl_->id));
    std::vector<SeenRequest> out;
    for (const auto& s : list) {
        out.push_back({s.at("target").get<std::string>(), s.at("accept").get<std::string>(),
                       s.at("user_agent").get<std::string>()});
    }
    return out;
}

}  // namespace tamri::testing
