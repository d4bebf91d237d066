#include "platform/portable/content_process_recovery.h"

#include "platform/portable/shell_log.h"

namespace tamri {

ContentProcessAction ContentProcessRecovery::on_process_ended(Clock::time_point now) {
    const bool repeated = last_end_ && now - *last_end_ < kRepeatWindow;
    // Every end starts the window anew: after a quiet minute, one more end
    // gets a reload again.
    last_end_ = now;
    log_event(repeated ? "web content process ended again: our page with Reload shown"
                       : "web content process ended: the page loads again");
    return repeated ? ContentProcessAction::show_recovery_page : ContentProcessAction::reload_page;
}

}  // namespace tamri
