#include "base/secret_mask.h"

#include <algorithm>
#include <utility>

namespace tamri {

SecretMask::SecretMask(std::string secret, std::string replacement)
    : secret_(std::move(secret)), replacement_(std::move(replacement)) {}

std::string SecretMask::feed(std::string_view piece) {
    if (secret_.empty()) return std::string(piece);
    std::string data = std::move(held_);
    held_.clear();
    data.append(piece);

    std::string out;
    out.reserve(data.size());
    std::size_t from = 0;
    for (std::size_t at; (at = data.find(secret_, from)) != std::string::npos;) {
        out.append(data, from, at - from);
        out += replacement_;
        from = at + secret_.size();
    }
    // The longest tail after the last replacement that is a proper prefix of
    // the secret waits for the next piece.
    std::size_t keep = std::min(secret_.size() - 1, data.size() - from);
    while (keep > 0 && data.compare(data.size() - keep, keep, secret_, 0, keep) != 0) --keep;
    out.append(data, from, data.size() - from - keep);
    held_.assign(data, data.size() - keep, keep);
    return out;
}

std::string SecretMask::finish() { return std::exchange(held_, {}); }

}  // namespace tamri
