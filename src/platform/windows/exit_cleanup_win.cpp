/*
 * Collects callbacks in one mutex-guarded list that a run empties.
 */
#include "platform/windows/exit_cleanup_win.h"

#include <mutex>
#include <vector>

namespace tamri::win {
namespace {

struct Actions {
    std::mutex mutex;
    std::vector<std::function<void()>> list;
};

Actions& actions() {
    static auto* a = new Actions;  // never destroyed: used up to the last moment
    return *a;
}

}  // namespace

void at_cleanup_before_exit(std::function<void()> action) {
    std::lock_guard lock(actions().mutex);
    actions().list.push_back(std::move(action));
}

void run_cleanup_before_exit() {
    std::vector<std::function<void()>> list;
    {
        std::lock_guard lock(actions().mutex);
        // Taking the list under the lock lets actions run without it, so one may register another
        // without deadlock, and a second run finds nothing to repeat.
        list.swap(actions().list);
    }
    for (auto& action : list) action();
}

}  // namespace tamri::win
