#include "app/engine_supervisor.h"

#include "app/app.h"
#include "app/log_hint.h"
#include "engine/engine_entry.h"
#include "engine/engine_page.h"
#include "engine/engine_slot.h"
#include "engine/readiness_watcher.h"
#include "platform/portable/shell_log.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace tamri {

EngineSupervisor::EngineSupervisor(App& app, Window& window, StartWatcher start_watcher, Now now,
                                   bool unseen)
    : app_(app),
      window_(window),
      start_watcher_(std::move(start_watcher)),
      now_(std::move(now)),
      unseen_retry_left_(unseen) {}

Result<void> EngineSupervisor::start(std::uint16_t port, std::string token) {
    return launch(true, port, std::move(token));
}

Result<void> EngineSupervisor::relaunch(bool first) {
    // Quit, or an update, stopped the engine for good while a restart waited.
    if (EngineSlot* slot = app_.engine_slot(); slot && slot->stopped()) {
        log_event("engine restart dropped: the shell is ending");
        return {};
    }
    AppServices& s = app_.services();
    const std::uint16_t port = pick_engine_port(s.ports);
    auto token = make_access_token(s.random);
    if (!token) return std::unexpected(token.error());
    return launch(first, port, std::move(*token));
}

Result<void> EngineSupervisor::launch(bool first, std::uint16_t port, std::string token) {
    ++launches_;
    app_.set_engine_port(port);  // the one the window keeps
    window_.set_engine_port(port);
    log_event("engine port " + std::to_string(port));
    hide_in_shell_log(token);

    const std::optional<long> pid = launch_engine(app_, port, token);
    // An engine that ends unasked, during the start or long after, takes the
    // window off its port at once, to our page saying so.
    auto entry = std::make_shared<EngineEntry>(window_);
    entry_ = entry;
    if (EngineSlot* slot = app_.engine_slot(); slot && pid) {
        slot->watch([self = shared_from_this(), entry, first, pid = *pid](ProcessEnd end) {
            self->ended(entry, first, pid, end);
        });
    }
    // The watcher shows the failure of a start that made no process.
    if (first && !pid) first_start_failed();
    return start_watcher_(
        window_, EngineLaunch{port, std::move(token), pid.has_value(), pid.value_or(0), entry});
}

void EngineSupervisor::ended(const std::shared_ptr<EngineEntry>& entry, bool first, long pid,
                             ProcessEnd end) {
    // An engine the user's restart replaces was asked to end, whatever the
    // order in which its end and the retire come.
    if (entry != entry_) return;
    log_event("engine ended by itself, pid " + std::to_string(pid) + ": " + describe_end(end));
    // Nothing of ours goes to that port again: another program may listen
    // there now.
    app_.set_engine_port(0);
    window_.set_engine_port(std::nullopt);
    if (first && !entry->entered()) {
        // The first start failed: a restart would most likely fail the same
        // way, so the user learns of it at once and decides.
        entry->close(failure_script(engine_log_hint(app_.facts())));
        ignore(window_.eval_script(show_engine_actions_script()));
        first_start_failed();
        return;
    }
    const auto delay = policy_.on_unexpected_end(now_());
    if (!delay) {
        log_event("engine restarts stopped: " + std::to_string(RestartPolicy::kMaxEnds) +
                  " unexpected ends within " + std::to_string(RestartPolicy::kWindow.count()) +
                  " minutes");
        entry->close(restarts_stopped_script(end, engine_log_hint(app_.facts())));
        return;
    }
    log_event("engine restart in " + std::to_string(delay->count()) + " ms");
    entry->close(restarting_script());
    app_.services().shell.post_after(*delay, [self = shared_from_this(), at = launches_] {
        // A restart the user asked for in the meantime has taken its place.
        if (self->launches_ != at) return;
        if (auto r = self->relaunch(false); !r)
            log_event("error: engine restart: " + r.error().text);
    });
}

void EngineSupervisor::first_start_failed() {
    // Seen, the failure page waits for the user's word; unseen (at sign-in),
    // a passing cause (a disk or network not ready yet) gets one more try.
    // Still shown meanwhile, should the user open the window.
    if (!unseen_retry_left_) return;
    unseen_retry_left_ = false;
    log_event("engine start tried again in " + std::to_string(kUnseenRetryDelay.count()) + " s");
    auto retry = [self = shared_from_this(), at = launches_] {
        // The user's own restart has taken its place.
        if (self->launches_ != at) return;
        if (auto r = self->relaunch(true); !r) log_event("error: engine start: " + r.error().text);
    };
    app_.services().shell.post_after(kUnseenRetryDelay, std::move(retry));
}

void EngineSupervisor::restart_now() {
    if (EngineSlot* slot = app_.engine_slot(); app_.ending() || (slot && slot->stopped())) {
        log_event("engine restart dropped: the shell is ending");
        return;
    }
    log_event("engine restart asked for");
    policy_.reset();
    lost_hand_offs_.reset();
    start_over();
}

bool EngineSupervisor::navigation_lost(const std::string& url) {
    if (!entry_ || entry_->closed() || !entry_->is_address(url)) return false;
    // The engine may have traded the token for a session the lost web view
    // took with it: the address would be refused now, and no other way in
    // is left. Not an end of the engine's, so no restart budget is spent.
    const auto delay = lost_hand_offs_.on_unexpected_end(now_());
    if (!delay) {
        // A web view that fails at every hand-off: the user decides.
        log_event("web view lost during the hand-off again: no new start");
        entry_->close(hand_off_lost_script(engine_log_hint(app_.facts())));
        return true;
    }
    log_event("web view lost during the hand-off: the engine starts again with a new token in " +
              std::to_string(delay->count()) + " ms");
    app_.services().shell.post_after(*delay, [self = shared_from_this(), at = launches_] {
        // The engine ended or restarted meanwhile: that start hands over.
        if (self->launches_ != at || !self->entry_ || self->entry_->closed()) return;
        if (EngineSlot* slot = self->app_.engine_slot();
            self->app_.ending() || (slot && slot->stopped()))
            return;
        self->start_over();
    });
    return true;
}

void EngineSupervisor::start_over() {
    // A restart waiting for its time is moot now.
    const std::uint64_t at = ++launches_;
    if (entry_ && !entry_->closed()) {
        entry_->close(restarting_script());
    } else {
        ignore(window_.eval_script(restarting_script()));
    }
    entry_.reset();
    auto relaunch_here = [self = shared_from_this(), at] {
        if (self->launches_ != at) return;  // a later restart, or Quit, came since
        if (auto r = self->relaunch(false); !r)
            log_event("error: engine restart: " + r.error().text);
    };
    EngineSlot* slot = app_.engine_slot();
    if (!slot) {
        relaunch_here();
        return;
    }
    // The engine still in the slot (one that never answered, or one whose
    // hand-off the web view lost) makes way for the new one, given its time
    // to end on a thread of its own while the page says what goes on.
    slot->retire(app_.background(),
                 [&shell = app_.services().shell, relaunch_here] { shell.post(relaunch_here); });
}

}  // namespace tamri
