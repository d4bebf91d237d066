// The HTTPS client takes the proxy from the desktop's own settings: on GNOME
// (its proxy settings read through GSettings, kept in memory here) a request
// goes through the HTTP proxy they name, by CONNECT, with the server's
// certificate still verified end to end. The proxy is a small one of ours on
// 127.0.0.1 that records what it was asked.
#include <arpa/inet.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "tls_server.h"

namespace tamri {
namespace {

using testing::Route;
using testing::test_pki;
using testing::TlsServer;

// An HTTP proxy that only tunnels (CONNECT), one connection at a time.
class ConnectProxy {
  public:
    ConnectProxy() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            throw std::runtime_error("proxy set-up failed");
        }
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ConnectProxy() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    void serve() {
        for (;;) {
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            tunnel(client);
            close(client);
        }
    }

    void tunnel(int client) {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && read(client, &c, 1) == 1) head += c;
        std::string line = head.substr(0, head.find("\r\n"));
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(line);
        }
        // "CONNECT 127.0.0.1:<port> HTTP/1.1": only our own server is reachable.
        std::string target = line.substr(8, line.find(' ', 8) - 8);
        if (!line.starts_with("CONNECT 127.0.0.1:")) return;
        int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(std::stoi(target.substr(target.find(':') + 1))));
        if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(server);
            return;
        }
        const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
        if (write(client, ok.data(), ok.size()) == static_cast<ssize_t>(ok.size())) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            char buf[16384];
            bool open = true;
            while (open && poll(fds, 2, 10000) > 0) {
                for (int i = 0; i < 2 && open; ++i) {
                    if (!fds[i].revents) continue;
                    ssize_t n = read(fds[i].fd, buf, sizeof buf);
                    open = n > 0 && write(fds[1 - i].fd, buf, n) == n;
                }
            }
        }
        close(server);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

TEST(HttpProxy, TheDesktopsProxySettingIsUsedWithTheCertificateStillVerified) {
    // What a GNOME session gives a program; the settings live in memory.
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    auto trusting = make_http_client(HttpOptions{.extra_ca_file = test_pki().ca_file});
    ASSERT_TRUE(trusting) << trusting.error().text;
    ConnectProxy proxy;
    GSettings* settings = g_settings_new("org.gnome.system.proxy");
    GSettings* https = g_settings_new("org.gnome.system.proxy.https");
    g_settings_set_string(settings, "mode", "manual");
    // The default list leaves out 127.0.0.0/8, where the test's servers are.
    const char* none[] = {nullptr};
    g_settings_set_strv(settings, "ignore-hosts", none);
    g_settings_set_string(https, "host", "127.0.0.1");
    g_settings_set_int(https, "port", proxy.port());

    TlsServer server;
    server.route("/m", Route{.body = "through the proxy"});
    auto r = (*trusting)->get(server.url("/m"), {});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->body, "through the proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_TRUE(proxy.requests()[0].starts_with("CONNECT 127.0.0.1:" +
                                                 std::to_string(server.port()) + " HTTP/"))
        << proxy.requests()[0];

    // The tunnel does not stand in for the server's certificate.
    TlsServer other;
    auto untrusting = make_http_client(HttpOptions{});
    ASSERT_TRUE(untrusting) << untrusting.error().text;
    auto refused = (*untrusting)->get(other.url("/m"), {});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("certificate"), std::string::npos) << refused.error().text;
    EXPECT_EQ(proxy.requests().size(), 2u);
    EXPECT_TRUE(other.seen().empty());

    g_object_unref(https);
    g_object_unref(settings);
}

}  // namespace
}  // namespace tamri
