/*
 * Fills a caller's buffer with random bytes from the Linux kernel through one shared source
 * object.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tamri {
namespace {

class SystemRandom final : public RandomSource {
  public:
    Result<void> fill(std::span<std::uint8_t> out) override {
        std::size_t done = 0;
        while (done < out.size()) {
            // A call may deliver fewer bytes than asked: after 256 of 300, the next one requests
            // the remaining 44 at offset 256.
            ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(std::string("getrandom: ") + std::strerror(errno));
            }
            done += static_cast<std::size_t>(n);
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
