// What the flow sees of a package download under way, and how it stops it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/cancel_signal.h"

namespace tamri {

struct DownloadWatch {
    // Bytes so far and the announced length, on the installing thread.
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> on_progress;
    // Cancelling it stops the transfer; the install then writes nothing.
    std::shared_ptr<CancelSignal> cancel;
    // The transfer is over, whatever its outcome, and nothing is written
    // yet; a cancel that comes after this returns is not obeyed.
    std::function<void()> finished;
};

}  // namespace tamri
