// Listeners from the kernel's socket tables (/proc/net/tcp and tcp6), their
// holders from the open files of each process (/proc/<pid>/fd), and the
// process tree from each process's parent (/proc/<pid>/stat).
#include "platform/listener_owners.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

// The tables print each 32-bit word of an address as the hex of its value
// in memory, so a word compares equal to the same word of an in_addr.
template <std::size_t N>
bool parse_words(std::string_view hex, std::array<std::uint32_t, N>& words) {
    if (hex.size() != 8 * N) return false;
    for (std::size_t i = 0; i < N; ++i)
        if (!parse_hex(hex.substr(8 * i, 8), words[i])) return false;
    return true;
}

template <std::size_t N, typename Address>
std::array<std::uint32_t, N> words_of(const Address& address) {
    static_assert(sizeof address == 4 * N);
    std::array<std::uint32_t, N> words{};
    std::memcpy(words.data(), &address, sizeof address);
    return words;
}

bool takes_ipv4_loopback(const std::array<std::uint32_t, 1>& a) {
    in_addr loopback{htonl(INADDR_LOOPBACK)}, any{htonl(INADDR_ANY)};
    return a == words_of<1>(loopback) || a == words_of<1>(any);
}

bool takes_ipv4_loopback(const std::array<std::uint32_t, 4>& a) {
    // Whether a socket bound to :: is IPv6-only is not in the table: count it.
    in6_addr any = in6addr_any, mapped_loopback{}, mapped_any{};
    mapped_loopback.s6_addr[10] = mapped_loopback.s6_addr[11] = 0xff;
    mapped_loopback.s6_addr[12] = 127;
    mapped_loopback.s6_addr[15] = 1;
    mapped_any.s6_addr[10] = mapped_any.s6_addr[11] = 0xff;
    return a == words_of<4>(any) || a == words_of<4>(mapped_loopback) || a == words_of<4>(mapped_any);
}

// Inodes of the listening sockets in one table that take 127.0.0.1:port.
template <std::size_t N>
Result<void> read_table(const char* path, std::uint16_t port, std::vector<unsigned long>& inodes) {
    std::ifstream table(path);
    if (!table) {
        // A system without IPv6 has no tcp6 table.
        if (N == 4 && errno == ENOENT) return {};
        return fail(std::string("could not read ") + path + ": " + std::strerror(errno));
    }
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
        unsigned long ino = 0;
        std::array<std::uint32_t, N> address{};
        const std::size_t colon = local.find(':');
        if (colon == std::string::npos || !parse_hex(std::string_view(state), st) ||
            st != kListenState || !parse_words(std::string_view(local).substr(0, colon), address) ||
            !parse_hex(std::string_view(local).substr(colon + 1), local_port) ||
            local_port != port || !takes_ipv4_loopback(address))
            continue;
        if (std::from_chars(inode.data(), inode.data() + inode.size(), ino).ec != std::errc{})
            continue;
        inodes.push_back(ino);
    }
    return {};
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
        std::vector<unsigned long> inodes;
        if (auto r = read_table<1>("/proc/net/tcp", port, inodes); !r) return std::unexpected(r.error());
        if (auto r = read_table<4>("/proc/net/tcp6", port, inodes); !r) return std::unexpected(r.error());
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
