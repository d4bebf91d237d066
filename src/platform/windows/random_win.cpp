/*
 * Fills a caller's buffer with random bytes from the system's preferred generator, through one
 * shared stateless object; an empty buffer succeeds without a system call.
 */
#include "platform/random.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>

namespace tamri {
namespace {

class SystemRandom final : public RandomSource {
  public:
    Result<void> fill(std::span<std::uint8_t> out) override {
        // One call takes at most a ULONG of bytes.
        while (!out.empty()) {
            // The cap keeps the cast lossless: 2^30 + 5 bytes take two rounds, the second for 5.
            const ULONG n = static_cast<ULONG>(std::min<std::size_t>(out.size(), 1u << 30));
            NTSTATUS status =
                BCryptGenRandom(nullptr, out.data(), n, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
            // Rounds before a failing one have already written their bytes, so a failed fill may
            // leave the buffer partly changed.
            if (status < 0) {
                char text[64];
                std::snprintf(text, sizeof text, "BCryptGenRandom failed with status 0x%08lX",
                              static_cast<unsigned long>(status));
                return fail(text);
            }
            out = out.subspan(n);
        }
        return {};
    }
};

}  // namespace

RandomSource& system_random() {
    static SystemRandom source;
    return source;
}

}  // namespace tamri
