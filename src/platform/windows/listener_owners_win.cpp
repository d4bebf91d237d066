// Listeners and their owners from the system's IPv4 TCP table (each row names
// the process that owns the socket), and the process tree from a snapshot
// of every process's parent.
#include "platform/listener_owners.h"

// winsock2 before windows.h, and both before the IP helper headers.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/windows/system_error_win.h"
#include "platform/windows/unique_handle_win.h"

namespace tamri {
namespace {

using win::UniqueHandle;

bool takes_ipv4_loopback(const MIB_TCPROW_OWNER_PID& row) {
    const ULONG address = row.dwLocalAddr;  // network byte order, as in_addr
    return address == htonl(INADDR_LOOPBACK) || address == htonl(INADDR_ANY);
}

// The IPv4 listening sockets, in a buffer that grows while the table grows
// between the size query and the read.
Result<std::vector<BYTE>> read_ipv4_table() {
    using Table = MIB_TCPTABLE_OWNER_PID;
    std::vector<BYTE> buffer(sizeof(Table) + 16 * sizeof(Table::table[0]));
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD status =
            GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
        if (status == NO_ERROR) return buffer;
        if (status != ERROR_INSUFFICIENT_BUFFER)
            return fail(win::describe("could not read the IPv4 TCP listener table", status));
        buffer.resize(std::max<std::size_t>(size, buffer.size()) + 16 * sizeof(Table::table[0]));
    }
}

// The owners of the listeners on `port` that take 127.0.0.1, and whether
// the system names an owner for any listener at all. IPv6 sockets are left
// out: the probe connects over IPv4, which an IPv6-only socket (another
// account's, say) never takes, and a connection to 127.0.0.1 goes to the
// most specific IPv4 listener before any dual-stack one.
struct Owners {
    std::vector<DWORD> of_port;
    bool any_named = false;
};

Result<Owners> read_owners(std::uint16_t port) {
    auto buffer = read_ipv4_table();
    if (!buffer) return std::unexpected(buffer.error());
    Owners owners;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer->data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const auto& row = table->table[i];
        if (row.dwState != MIB_TCP_STATE_LISTEN) continue;
        // The idle process (0) owns no socket: 0 is the system not knowing.
        if (row.dwOwningPid != 0) owners.any_named = true;
        if (ntohs(static_cast<u_short>(row.dwLocalPort)) == port && takes_ipv4_loopback(row))
            owners.of_port.push_back(row.dwOwningPid);
    }
    return owners;
}

// When a process began; nothing where the system does not tell us.
std::optional<ULONGLONG> creation_time(DWORD pid) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return std::nullopt;
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return std::nullopt;
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

class WinListenerOwners final : public ListenerOwners {
  public:
    Result<std::vector<LoopbackListener>> listeners(std::uint16_t port,
                                                    std::span<const long> candidates) override {
        auto read = read_owners(port);
        if (!read) return std::unexpected(read.error());
        const Owners& owners = *read;
        // Windows names the one process that owns each socket. Wine 8 names
        // none (its server, not the program, holds a socket's descriptor):
        // every listener then has an unknown owner rather than a stranger.
        std::vector<LoopbackListener> found;
        for (DWORD pid : owners.of_port) {
            LoopbackListener listener;
            listener.owner_unknown = !owners.any_named;
            const long owner = static_cast<long>(pid);
            if (owners.any_named && std::find(candidates.begin(), candidates.end(), owner) != candidates.end())
                listener.holders.push_back(owner);
            found.push_back(std::move(listener));
        }
        return found;
    }

    Result<std::vector<long>> process_tree(long root) override {
        UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot) return fail(win::describe("could not list the running processes", GetLastError()));
        std::multimap<DWORD, DWORD> children;
        bool root_runs = false;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
             more = Process32NextW(snapshot.get(), &entry)) {
            if (static_cast<long>(entry.th32ProcessID) == root) root_runs = true;
            if (entry.th32ProcessID != entry.th32ParentProcessID)
                children.emplace(entry.th32ParentProcessID, entry.th32ProcessID);
        }
        std::vector<long> tree;
        if (!root_runs) return tree;
        // A parent's id stays in its children's entries after it ends, and
        // the system gives the id to new processes: a process that began
        // before the one now holding its parent's id is no child of it.
        // Where a time cannot be read, the recorded parent is taken as it is.
        std::set<DWORD> seen{static_cast<DWORD>(root)};
        std::vector<std::optional<ULONGLONG>> began{creation_time(static_cast<DWORD>(root))};
        tree.push_back(root);
        for (std::size_t i = 0; i < tree.size(); ++i) {
            auto [first, last] = children.equal_range(static_cast<DWORD>(tree[i]));
            for (auto it = first; it != last; ++it) {
                if (seen.contains(it->second)) continue;
                const auto child_began = creation_time(it->second);
                if (began[i] && child_began && *child_began < *began[i]) continue;
                seen.insert(it->second);
                tree.push_back(static_cast<long>(it->second));
                began.push_back(child_began);
            }
        }
        return tree;
    }
};

}  // namespace

ListenerOwners& system_listener_owners() {
    static WinListenerOwners owners;
    return owners;
}

}  // namespace tamri
