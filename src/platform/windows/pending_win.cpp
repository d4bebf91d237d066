// Services whose Windows implementation is not written yet. Each fails with
// a text that says so, never pretending to work, so the programs link and
// every other part can be built and tested. A service's own file replaces
// its entry here.
#include <memory>
#include <string>

#include "platform/listener_owners.h"

namespace tamri {
namespace {

std::string missing(const char* what) {
    return std::string(what) + " is not available in this Windows build yet";
}

class PendingListenerOwners final : public ListenerOwners {
  public:
    Result<std::vector<LoopbackListener>> listeners(std::uint16_t,
                                                    std::span<const long>) override {
        return fail(missing("Finding the owner of a listener"));
    }
    Result<std::vector<long>> process_tree(long) override {
        return fail(missing("Finding the processes a process started"));
    }
};

}  // namespace

ListenerOwners& system_listener_owners() {
    static PendingListenerOwners owners;
    return owners;
}

}  // namespace tamri
