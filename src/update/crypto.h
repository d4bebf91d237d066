// The two primitives behind package signatures, over libgcrypt.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace tamri {

using Blake2b512 = std::array<std::uint8_t, 64>;

Blake2b512 blake2b_512(std::span<const std::uint8_t> data);

// Ed25519 (RFC 8032, cofactorless check, S below the group order) over the
// concatenation of `message`. The parts are hashed where they lie, so a large
// package is never copied: libgcrypt's own verify call wants the message
// inside an S-expression, which copies it and caps it at 512 MiB.
bool ed25519_verify(std::span<const std::uint8_t, 32> public_key,
                    std::span<const std::uint8_t, 64> signature,
                    std::initializer_list<std::span<const std::uint8_t>> message);

}  // namespace tamri
