#include "platform/loopback.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace tamri {
namespace {

// Winsock is started once and left running for the life of the process.
bool winsock_ready() {
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

class Socket {
  public:
    Socket()
        : s_(winsock_ready() ? WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT)
                             : INVALID_SOCKET) {}
    ~Socket() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET get() const { return s_; }
    explicit operator bool() const { return s_ != INVALID_SOCKET; }

  private:
    SOCKET s_;
};

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// With SO_REUSEADDR a bind here succeeds on a port that another program
// listens on, so the test would pass for taken ports. Exclusive use makes
// the bind fail whenever anyone holds the port.
bool listen_on(const Socket& s, std::uint16_t port) {
    if (!s) return false;
    BOOL one = TRUE;
    if (setsockopt(s.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one),
                   sizeof one) != 0)
        return false;
    sockaddr_in a = loopback(port);
    return bind(s.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
           listen(s.get(), 1) == 0;
}

class WinsockLoopbackPorts final : public LoopbackPorts {
  public:
    bool can_listen(std::uint16_t port) override {
        Socket s;
        return listen_on(s, port);
    }

    std::optional<std::uint16_t> listen_any() override {
        Socket s;
        if (!listen_on(s, 0)) return std::nullopt;
        sockaddr_in a{};
        int len = sizeof a;
        if (getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) return std::nullopt;
        return ntohs(a.sin_port);
    }

    bool probe(std::uint16_t port, std::chrono::milliseconds timeout) override {
        Socket s;
        if (!s) return false;
        u_long non_blocking = 1;
        if (ioctlsocket(s.get(), FIONBIO, &non_blocking) != 0) return false;
        sockaddr_in a = loopback(port);
        if (connect(s.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return true;
        if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
        // A finished connect shows in the write set; a refused or reset one
        // only in the except set, never in the write set.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s.get(), &writable);
        FD_SET(s.get(), &failed);
        const long long ms = timeout.count() < 0 ? 0 : timeout.count();
        timeval limit{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
        if (select(0, nullptr, &writable, &failed, &limit) <= 0) return false;
        if (FD_ISSET(s.get(), &failed) || !FD_ISSET(s.get(), &writable)) return false;
        int err = 0;
        int len = sizeof err;
        return getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) == 0 &&
               err == 0;
    }
};

}  // namespace

LoopbackPorts& system_loopback_ports() {
    static WinsockLoopbackPorts ports;
    return ports;
}

}  // namespace tamri
