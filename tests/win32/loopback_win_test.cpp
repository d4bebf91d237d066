// Port tests and probes over real Winsock sockets on 127.0.0.1.
#include "platform/loopback.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "engine/engine_launch.h"

namespace tamri {
namespace {

using namespace std::chrono_literals;

// A listener of another program, bound the way many servers bind: with
// SO_REUSEADDR, which on Windows would let a second plain bind through.
class OtherListener {
  public:
    explicit OtherListener(std::uint16_t port) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        BOOL one = TRUE;
        setsockopt(s_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof a;
        ok_ = bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(s_, 4) == 0 &&
              getsockname(s_, reinterpret_cast<sockaddr*>(&a), &len) == 0;
        port_ = ntohs(a.sin_port);
    }
    ~OtherListener() {
        closesocket(s_);
        WSACleanup();
    }
    bool ok() const { return ok_; }
    std::uint16_t port() const { return port_; }

  private:
    SOCKET s_;
    bool ok_ = false;
    std::uint16_t port_ = 0;
};

TEST(LoopbackWin, TakenPortCannotBeListenedOnAndAnswersProbes) {
    LoopbackPorts& ports = system_loopback_ports();
    std::uint16_t port = 0;
    {
        OtherListener other(0);
        ASSERT_TRUE(other.ok());
        port = other.port();
        EXPECT_FALSE(ports.can_listen(port));
        EXPECT_TRUE(ports.probe(port, 300ms));
        auto any = ports.listen_any();
        ASSERT_TRUE(any);
        EXPECT_NE(*any, port);
    }
    EXPECT_TRUE(ports.can_listen(port));
    // Nothing listens: refused or timed out, never connected.
    EXPECT_FALSE(ports.probe(port, 300ms));
}

TEST(LoopbackWin, EnginePortSkipsTakenPreferredPorts) {
    LoopbackPorts& ports = system_loopback_ports();
    // The first preferred port that is free now, taken by someone else.
    std::uint16_t first_free = 0;
    for (std::uint16_t p = kFirstPreferredPort; p <= kLastPreferredPort && !first_free; ++p)
        if (ports.can_listen(p)) first_free = p;
    ASSERT_NE(first_free, 0) << "every preferred port is in use on this machine";
    {
        OtherListener other(first_free);
        ASSERT_TRUE(other.ok());
        EXPECT_NE(pick_engine_port(ports), first_free);
    }

    // All ten taken: a port that the system assigns, never one of them.
    std::vector<std::unique_ptr<OtherListener>> taken;
    for (std::uint16_t p = kFirstPreferredPort; p <= kLastPreferredPort; ++p)
        taken.push_back(std::make_unique<OtherListener>(p));
    const std::uint16_t chosen = pick_engine_port(ports);
    EXPECT_TRUE(chosen < kFirstPreferredPort || chosen > kLastPreferredPort) << chosen;
    EXPECT_NE(chosen, kLastResortPort);
}

}  // namespace
}  // namespace tamri
