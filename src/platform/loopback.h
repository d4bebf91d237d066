// TCP on 127.0.0.1: testing which ports are free, and probing whether
// something accepts connections.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace tamri {

class LoopbackPorts {
  public:
    virtual ~LoopbackPorts() = default;
    // Opens and at once closes a listening socket on 127.0.0.1:port.
    virtual bool can_listen(std::uint16_t port) = 0;
    // Asks the system for a free port (127.0.0.1:0).
    virtual std::optional<std::uint16_t> listen_any() = 0;
    // True when a TCP connection to 127.0.0.1:port is established within
    // `timeout`. The connection is closed at once; nothing is sent.
    virtual bool probe(std::uint16_t port, std::chrono::milliseconds timeout) = 0;
};

LoopbackPorts& system_loopback_ports();

}  // namespace tamri
