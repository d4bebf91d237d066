// Listeners from the kernel's IPv4 socket table (/proc/net/tcp), their
// holders from the open files of each process (/proc/<pid>/fd), and the
// process tree from each process's parent (/proc/<pid>/stat).
#include "platform/listener_owners.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace tamri {
namespace {

constexpr unsigned kListenState = 0x0A;

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

template <typename T>
bool parse_hex(std::string_view text, T& value) {
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return err == std::errc{} && end == text.data() + text.size();
}

// The table prints an address as the hex of its 32-bit value in memory, so
// it compares equal to the same word of an in_addr.
bool parse_address(std::string_view hex, std::uint32_t& address) {
    return hex.size() == 8 && parse_hex(hex, address);
}

bool takes_ipv4_loopback(std::uint32_t address) {
    return address == htonl(INADDR_LOOPBACK) || address == htonl(INADDR_ANY);
}

// Inodes of the listening sockets that take 127.0.0.1:port. IPv6 sockets are
// left out: the probe connects over IPv4, an IPv6-only socket (another
// account's, say) never gets its connection, and a dual-stack one on the
// port cannot listen beside the engine's IPv4 socket.
Result<std::vector<unsigned long>> ipv4_listeners(std::uint16_t port) {
    constexpr const char* kTable = "/proc/net/tcp";
    std::ifstream table(kTable);
    if (!table) return fail(std::string("could not read ") + kTable + ": " + std::strerror(errno));
    std::vector<unsigned long> inodes;
    std::string line;
    std::getline(table, line);  // column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
            continue;
        unsigned st = 0;
        std::uint16_t local_port = 0;
        std::uint32_t address = 0;
        unsigned long ino = 0;
        const std::size_t colon = local.find(':');
        if (colon == std::string::npos || !parse_hex(std::string_view(state), st) ||
            st != kListenState ||
            !parse_address(std::string_view(local).substr(0, colon), address) ||
            !parse_hex(std::string_view(local).substr(colon + 1), local_port) ||
            local_port != port || !takes_ipv4_loopback(address))
            continue;
        if (std::from_chars(inode.data(), inode.data() + inode.size(), ino).ec != std::errc{})
            continue;
        inodes.push_back(ino);
    }
    return inodes;
}

bool parse_pid(const char* name, long& pid) {
    std::string_view s(name);
    auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), pid);
    return err == std::errc{} && end == s.data() + s.size() && pid > 0;
}

class LinuxListenerOwners final : public ListenerOwners {
  public:
    Result<std::vector<LoopbackListener>> listeners(std::uint16_t port,
                                                    std::span<const long> candidates) override {
        auto listening = ipv4_listeners(port);
        if (!listening) return std::unexpected(listening.error());
        const std::vector<unsigned long>& inodes = *listening;
        std::vector<LoopbackListener> found(inodes.size());
        for (long pid : candidates) {
            // Processes of other accounts, and those that ended meanwhile,
            // cannot be read: they hold nothing we can see.
            const std::string fd_path = "/proc/" + std::to_string(pid) + "/fd";
            Dir fds(opendir(fd_path.c_str()));
            if (!fds) continue;
            while (dirent* fd = readdir(fds.get())) {
                if (fd->d_name[0] == '.') continue;
                char target[64];
                ssize_t n = readlinkat(dirfd(fds.get()), fd->d_name, target, sizeof target - 1);
                if (n <= 0) continue;
                std::string_view link(target, static_cast<std::size_t>(n));
                constexpr std::string_view kPrefix = "socket:[";
                if (!link.starts_with(kPrefix) || !link.ends_with(']')) continue;
                link = link.substr(kPrefix.size(), link.size() - kPrefix.size() - 1);
                unsigned long ino = 0;
                if (std::from_chars(link.data(), link.data() + link.size(), ino).ec != std::errc{})
                    continue;
                for (std::size_t i = 0; i < inodes.size(); ++i) {
                    auto& holders = found[i].holders;
                    if (inodes[i] == ino && std::find(holders.begin(), holders.end(), pid) == holders.end())
                        holders.push_back(pid);
                }
            }
        }
        return found;
    }

    Result<std::vector<long>> process_tree(long root) override {
        Dir proc(opendir("/proc"));
        if (!proc) return fail(std::string("could not read /proc: ") + std::strerror(errno));
        std::multimap<long, long> children;
        bool root_runs = false;
        while (dirent* entry = readdir(proc.get())) {
            long pid = 0;
            if (!parse_pid(entry->d_name, pid)) continue;
            std::ifstream stat_file("/proc/" + std::string(entry->d_name) + "/stat");
            std::string stat;
            if (!std::getline(stat_file, stat)) continue;  // ended meanwhile
            // The name in parentheses may hold anything, ')' too: the fields
            // after it start at its last ')'.
            const std::size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 1));
            std::string state;
            long parent = 0;
            if (!(rest >> state >> parent)) continue;
            if (pid == root) root_runs = true;
            children.emplace(parent, pid);
        }
        std::vector<long> tree;
        if (!root_runs) return tree;
        tree.push_back(root);
        for (std::size_t i = 0; i < tree.size(); ++i) {
            auto [first, last] = children.equal_range(tree[i]);
            for (auto it = first; it != last; ++it) tree.push_back(it->second);
        }
        return tree;
    }
};

}  // namespace

ListenerOwners& system_listener_owners() {
    static LinuxListenerOwners owners;
    return owners;
}

}  // namespace tamri
