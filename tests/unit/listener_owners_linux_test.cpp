#include "platform/listener_owners.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "engine/readiness_watcher.h"
#include "platform/linux/unique_fd.h"

namespace tamri {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::uint16_t port_of(int fd) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return a.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port)
                                  : ntohs(reinterpret_cast<sockaddr_in6&>(a).sin6_port);
}

// A socket bound to `address` (IPv4 or IPv6 text) on `port` (0: any free
// one), listening unless told not to. IPv6 sockets take IPv4 too unless
// made IPv6-only.
UniqueFd bound(const char* address, std::uint16_t port, bool listening = true,
               bool v6_only = false) {
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    const bool is_v6 = std::string(address).find(':') != std::string::npos;
    UniqueFd fd(socket(is_v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int only = v6_only ? 1 : 0;
    if (is_v6) setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    int r;
    if (is_v6) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        inet_pton(AF_INET6, address, &v6.sin6_addr);
        r = bind(fd.get(), reinterpret_cast<sockaddr*>(&v6), sizeof v6);
    } else {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        inet_pton(AF_INET, address, &v4.sin_addr);
        r = bind(fd.get(), reinterpret_cast<sockaddr*>(&v4), sizeof v4);
    }
    EXPECT_EQ(r, 0) << address;
    if (listening) {
        EXPECT_EQ(listen(fd.get(), 4), 0);
    }
    return fd;
}

// Holders among this process and `others`.
std::vector<std::vector<long>> holders(std::uint16_t port, std::vector<long> others = {}) {
    others.insert(others.begin(), getpid());
    auto found = system_listener_owners().listeners(port, others);
    EXPECT_TRUE(found) << found.error().text;
    std::vector<std::vector<long>> out;
    for (const auto& l : found.value_or(std::vector<LoopbackListener>{})) out.push_back(l.holders);
    return out;
}

TEST(ListenerOwners, FindsEveryIPv4ListenerThatTakesLoopbackConnectionsAndWhoHoldsIt) {
    const long me = getpid();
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
        UniqueFd guard = c.guarded ? bound("127.0.0.1", 0, false) : UniqueFd();
        UniqueFd listener = bound(c.address, c.guarded ? port_of(guard.get()) : 0);
        const std::uint16_t port = port_of(listener.get());
        const auto expected =
            c.counts ? std::vector<std::vector<long>>{{me}} : std::vector<std::vector<long>>{};
        EXPECT_EQ(holders(port), expected) << c.address;
    }

    // A bound socket that does not listen, and the two ends of a connection
    // to a listener, are not listeners.
    UniqueFd quiet = bound("127.0.0.1", 0, false);
    EXPECT_THAT(holders(port_of(quiet.get())), IsEmpty());
    UniqueFd listener = bound("127.0.0.1", 0);
    const std::uint16_t port = port_of(listener.get());
    UniqueFd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in to{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
    ASSERT_EQ(connect(client.get(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    UniqueFd accepted(accept(listener.get(), nullptr, nullptr));
    EXPECT_THAT(holders(port), ElementsAre(ElementsAre(me)));
    listener.reset();
    EXPECT_THAT(holders(port), IsEmpty());
}

TEST(ListenerOwners, ASocketHeldByAChildAndTheTreeBelowAProcess) {
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Listens, says on which port, starts a grandchild and waits.
        UniqueFd listener = bound("127.0.0.1", 0);
        std::uint16_t port = port_of(listener.get());
        if (fork() == 0) {
            listener.reset();
            pause();
            _exit(0);
        }
        if (write(ready[1], &port, sizeof port) != sizeof port) _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    std::uint16_t port = 0;
    ASSERT_EQ(read(ready[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    close(ready[0]);

    EXPECT_EQ(holders(port), std::vector<std::vector<long>>{{}}) << "not among those asked";
    EXPECT_THAT(holders(port, {child}), ElementsAre(ElementsAre(child)));
    {
        // A stranger's IPv6-only listener on the same port (this process,
        // not asked about) does not clash with the child's IPv4 one and
        // takes none of its connections: the port is the child's.
        UniqueFd v6_only = bound("::", port, true, true);
        auto found = system_listener_owners().listeners(port, std::vector<long>{child});
        ASSERT_TRUE(found) << found.error().text;
        EXPECT_TRUE(engine_holds_port(*found, {child}));
    }
    auto tree = system_listener_owners().process_tree(getpid());
    ASSERT_TRUE(tree);
    ASSERT_GE(tree->size(), 3u);
    EXPECT_EQ(tree->front(), getpid());
    EXPECT_THAT(*tree, Contains(child));
    auto below = system_listener_owners().process_tree(child);
    ASSERT_TRUE(below);
    ASSERT_EQ(below->size(), 2u);  // the child and its grandchild
    EXPECT_EQ(below->front(), child);
    EXPECT_THAT(*tree, Contains(below->back()));
    auto parents = system_listener_owners().process_tree(below->back());
    ASSERT_TRUE(parents);
    EXPECT_THAT(*parents, ElementsAre(below->back())) << "ancestors are not part of a tree";

    const long grandchild = below->back();
    kill(static_cast<pid_t>(grandchild), SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    auto gone = system_listener_owners().process_tree(child);
    ASSERT_TRUE(gone);
    EXPECT_THAT(*gone, IsEmpty());
    EXPECT_THAT(holders(port, {child}), IsEmpty());
}

}  // namespace
}  // namespace tamri
