// Who holds the TCP sockets that listen on a loopback port, and which
// processes descend from a given one: what tells the engine's own listener
// from a stranger's that took its port.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace tamri {

struct LoopbackListener {
    // Those of the processes asked about that hold the socket open; empty
    // when none does (or none can be seen to, as another account's).
    std::vector<long> holders;
    // The system lists the socket but names no owner for any listener at
    // all (Wine does not track them), so `holders` tells nothing.
    bool owner_unknown = false;
};

class ListenerOwners {
  public:
    virtual ~ListenerOwners() = default;
    // Every IPv4 socket in the listening state that takes the probe's TCP
    // connections to 127.0.0.1:port (bound to 127.0.0.1 or to every IPv4
    // address), each with those of `candidates` that hold it. IPv6 sockets
    // are no candidates for that connection and are left out. Where the system names a
    // socket's owner this is a filter; where a holder can only be found in
    // each process's open files, only the candidates' are searched.
    virtual Result<std::vector<LoopbackListener>> listeners(std::uint16_t port,
                                                            std::span<const long> candidates) = 0;
    // `pid` and every running process descended from it; empty when `pid`
    // does not run.
    virtual Result<std::vector<long>> process_tree(long pid) = 0;
};

ListenerOwners& system_listener_owners();

}  // namespace tamri
