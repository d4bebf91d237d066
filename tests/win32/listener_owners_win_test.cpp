// Who listens on a loopback port, and which processes descend from one: real
// Winsock listeners of the test's own and a real engine stand-in with a child.
#include "platform/listener_owners.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "win_test_support.h"

namespace tamri {
namespace {

using namespace std::chrono_literals;
using namespace wintest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

class Winsock {
  public:
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

class Sock {
  public:
    explicit Sock(int family) : s_(socket(family, SOCK_STREAM, IPPROTO_TCP)) {}
    ~Sock() { reset(); }
    Sock(const Sock&) = delete;
    Sock& operator=(const Sock&) = delete;
    SOCKET get() const { return s_; }
    void reset() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
        s_ = INVALID_SOCKET;
    }

  private:
    SOCKET s_;
};

std::uint16_t port_of(const Sock& s) {
    sockaddr_storage a{};
    int len = sizeof a;
    getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &len);
    return a.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port)
                                  : ntohs(reinterpret_cast<sockaddr_in6&>(a).sin6_port);
}

// A socket bound to `address` (IPv4 or IPv6 text) on `port` (0: a free one),
// listening unless told not to. IPv6 sockets take IPv4 too, as a dual-stack
// server's, unless made IPv6-only.
std::unique_ptr<Sock> bound(const char* address, bool listening = true, std::uint16_t port = 0,
                            bool v6_only = false) {
    const bool is_v6 = std::string(address).find(':') != std::string::npos;
    auto s = std::make_unique<Sock>(is_v6 ? AF_INET6 : AF_INET);
    int r;
    if (is_v6) {
        DWORD only = v6_only ? 1 : 0;
        setsockopt(s->get(), IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&only), sizeof only);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        inet_pton(AF_INET6, address, &a.sin6_addr);
        r = bind(s->get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address, &a.sin_addr);
        r = bind(s->get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    EXPECT_EQ(r, 0) << address << ": " << WSAGetLastError();
    if (listening) {
        EXPECT_EQ(listen(s->get(), 4), 0) << address;
    }
    return s;
}

// Wine 8 lists listeners but names no owner for any.
bool names_owners() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
}

// Holders among `candidates` of each listener on `port`; "?" for a listener
// whose owner the system does not name.
std::vector<std::vector<long>> holders(std::uint16_t port, std::vector<long> candidates) {
    auto found = system_listener_owners().listeners(port, candidates);
    EXPECT_TRUE(found) << found.error().text;
    std::vector<std::vector<long>> out;
    for (const auto& l : found.value_or(std::vector<LoopbackListener>{})) {
        EXPECT_EQ(l.owner_unknown, !names_owners());
        if (l.owner_unknown) {
            EXPECT_THAT(l.holders, IsEmpty());
        }
        out.push_back(l.holders);
    }
    return out;
}

// What `holders` gives for one listener of `owner`, among the candidates.
std::vector<long> held_by(long owner) {
    return names_owners() ? std::vector<long>{owner} : std::vector<long>{};
}

TEST(ListenerOwnersWin, FindsEveryIPv4ListenerThatTakesLoopbackConnectionsAndItsOwner) {
    Winsock winsock;
    const long me = static_cast<long>(GetCurrentProcessId());
    struct Case {
        const char* address;
        bool counts;
        // Its socket keeps no other program's IPv4 listener off the port
        // number: a bound socket of ours on 127.0.0.1 does.
        bool guarded = false;
    };
    // The probe connects over IPv4: IPv6 sockets, dual-stack ones too, are
    // no candidates for its connection.
    for (const Case& c : {Case{"127.0.0.1", true}, Case{"0.0.0.0", true}, Case{"::", false},
                          Case{"::ffff:127.0.0.1", false}, Case{"127.0.0.2", false, true},
                          Case{"::1", false, true}}) {
        std::unique_ptr<Sock> guard;
        if (c.guarded) guard = bound("127.0.0.1", false);
        auto listener = bound(c.address, true, guard ? port_of(*guard) : 0);
        const std::uint16_t port = port_of(*listener);
        const auto expected =
            c.counts ? std::vector<std::vector<long>>{held_by(me)} : std::vector<std::vector<long>>{};
        EXPECT_EQ(holders(port, {me}), expected) << c.address;
    }

    // An IPv6-only listener beside an IPv4 one on the same port (another
    // account's, say) takes none of the probe's connections.
    {
        auto v4 = bound("127.0.0.1");
        auto v6_only = bound("::", true, port_of(*v4), true);
        EXPECT_THAT(holders(port_of(*v4), {me}), ElementsAre(held_by(me)));
    }

    // Two listeners of ours on two ports: each port has its own, and an
    // owner not among those asked about is not named.
    auto first = bound("127.0.0.1");
    auto second = bound("127.0.0.1");
    const std::uint16_t port = port_of(*first);
    EXPECT_THAT(holders(port, {me}), ElementsAre(held_by(me)));
    EXPECT_THAT(holders(port_of(*second), {1, me}), ElementsAre(held_by(me)));
    EXPECT_THAT(holders(port, {}), ElementsAre(IsEmpty()));
    EXPECT_THAT(holders(port, {me + 4}), ElementsAre(IsEmpty()));

    // A bound socket that does not listen, and the ends of a connection to
    // a listener, are not listeners.
    auto quiet = bound("127.0.0.1", false);
    EXPECT_THAT(holders(port_of(*quiet), {me}), IsEmpty());
    Sock client(AF_INET);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(client.get(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const SOCKET accepted = accept(first->get(), nullptr, nullptr);
    EXPECT_THAT(holders(port, {me}), ElementsAre(held_by(me)));
    first->reset();
    EXPECT_THAT(holders(port, {me}), IsEmpty());
    closesocket(accepted);
}

TEST(ListenerOwnersWin, TheTreeBelowAProcessHoldsItsChildrenAndTheirChildren) {
    // The engine stand-in starts a child of its own and waits.
    ScratchFolder scratch;
    const fs::path engine_file = scratch.path() / "engine.txt";
    const fs::path child_file = scratch.path() / "child.txt";
    VariableScope record(L"TAMRI_TEST_RECORD", engine_file.native());
    VariableScope child_record(L"TAMRI_TEST_CHILD_RECORD", child_file.native());
    const fs::path engine = own_folder() / "engine_standin.exe";
    Started started = start(engine, L"\"" + engine.native() + L"\"");
    ASSERT_TRUE(started.process);
    auto child = wait_for_record(child_file);
    ASSERT_TRUE(child) << "the stand-in did not start its child";
    const long engine_pid = static_cast<long>(started.pid);
    const long child_pid = field(*child, "pid");
    const long me = static_cast<long>(GetCurrentProcessId());

    auto mine = system_listener_owners().process_tree(me);
    ASSERT_TRUE(mine) << mine.error().text;
    ASSERT_FALSE(mine->empty());
    EXPECT_EQ(mine->front(), me);
    EXPECT_THAT(*mine, Contains(engine_pid));
    EXPECT_THAT(*mine, Contains(child_pid));

    // Console programs have a console host of their own below them too.
    auto below = system_listener_owners().process_tree(engine_pid);
    ASSERT_TRUE(below) << below.error().text;
    ASSERT_FALSE(below->empty());
    EXPECT_EQ(below->front(), engine_pid);
    EXPECT_THAT(*below, Contains(child_pid));
    EXPECT_THAT(*below, Not(Contains(me)));
    auto leaf = system_listener_owners().process_tree(child_pid);
    ASSERT_TRUE(leaf) << leaf.error().text;
    ASSERT_FALSE(leaf->empty());
    EXPECT_EQ(leaf->front(), child_pid);
    EXPECT_THAT(*leaf, Not(Contains(engine_pid))) << "ancestors are not part of a tree";

    // Windows gives an orphan no new parent: once the stand-in has ended,
    // its child is in no tree of ours; once the child ends, it has none.
    end_process(started.pid);
    auto ended = system_listener_owners().process_tree(engine_pid);
    ASSERT_TRUE(ended);
    EXPECT_THAT(*ended, IsEmpty());
    mine = system_listener_owners().process_tree(me);
    ASSERT_TRUE(mine);
    EXPECT_THAT(*mine, Not(Contains(child_pid)));
    end_process(static_cast<DWORD>(child_pid));
    auto gone = system_listener_owners().process_tree(child_pid);
    ASSERT_TRUE(gone);
    EXPECT_THAT(*gone, IsEmpty());
}

}  // namespace
}  // namespace tamri
