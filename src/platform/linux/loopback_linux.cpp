#include "platform/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tamri {
namespace {

class Socket {
  public:
    // A failed socket() leaves fd_ negative; the users of fd() test for that before going on.
    Socket() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor twice.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Binds and listens the way a server would (address reuse on), so a port
// that only has connections in TIME_WAIT counts as free.
bool listen_on(const Socket& s, std::uint16_t port) {
    if (s.fd() < 0) return false;
    int one = 1;
    setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = loopback(port);
    return bind(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(s.fd(), 1) == 0;
}

class LinuxLoopbackPorts final : public LoopbackPorts {
  public:
    bool can_listen(std::uint16_t port) override {
        Socket s;
        return listen_on(s, port);
    }

    std::optional<std::uint16_t> listen_any() override {
        Socket s;
        // Port 0 makes the kernel choose a free port, which getsockname then reads back.
        if (!listen_on(s, 0)) return std::nullopt;
        sockaddr_in a{};
        socklen_t len = sizeof a;
        if (getsockname(s.fd(), reinterpret_cast<sockaddr*>(&a), &len) != 0) return std::nullopt;
        return ntohs(a.sin_port);
    }

    bool probe(std::uint16_t port, std::chrono::milliseconds timeout) override;
};

bool LinuxLoopbackPorts::probe(std::uint16_t port, std::chrono::milliseconds timeout) {
    Socket s;
    if (s.fd() < 0) return false;
    // Without O_NONBLOCK, connect could block past the timeout; with it, a pending connection
    // gives EINPROGRESS and poll bounds the wait.
    fcntl(s.fd(), F_SETFL, fcntl(s.fd(), F_GETFL) | O_NONBLOCK);
    sockaddr_in a = loopback(port);
    if (connect(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
    if (errno != EINPROGRESS) return false;
    pollfd p{s.fd(), POLLOUT, 0};
    int n;
    do {
        n = poll(&p, 1, static_cast<int>(timeout.count()));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    // A refused connection also wakes poll, so only SO_ERROR tells the outcome: 0 means connected,
    // ECONNREFUSED that nobody listens.
    int err = 0;
    socklen_t len = sizeof err;
    return getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

}  // namespace

LoopbackPorts& system_loopback_ports() {
    static LinuxLoopbackPorts ports;
    return ports;
}

}  // namespace tamri
