#include "engine/engine_slot.h"

#include "app/app.h"

namespace tamri {

EngineSlot::EngineSlot(std::unique_ptr<Process> process) : process_(std::move(process)) {}
EngineSlot::~EngineSlot() = default;

Result<long> EngineSlot::launch(const std::function<Result<std::unique_ptr<Process>>()>& spawn) {
    std::lock_guard lock(mutex_);
    if (stopped_) return fail(kShellEnding);
    // Whatever was there has been taken out by its end or a retire; one
    // left behind would run on unwatched.
    end_locked();
    auto process = spawn();
    if (!process) return std::unexpected(process.error());
    process_ = std::move(*process);
    ++generation_;
    return process_->pid();
}

void EngineSlot::watch(std::function<void(ProcessEnd)> on_end) {
    std::lock_guard lock(mutex_);
    if (!process_) return;
    // The slot lives as long as the application; the report comes on the UI
    // thread, where the application ends only after its loop has. A report
    // for an earlier launch's process finds another generation and is dropped.
    ignore(process_->watch_end([this, generation = generation_, on_end = std::move(on_end)] {
        std::unique_ptr<Process> ended;
        {
            std::lock_guard inner(mutex_);
            if (!process_ || generation_ != generation) return;
            ended = std::move(process_);
        }
        // It has ended, so this returns at once; it also reaps the process.
        auto end = ended->wait_for_end(std::chrono::milliseconds(0));
        on_end(end.value_or(ProcessEnd{.code = -1}));
    }));
}

void EngineSlot::end_locked() {
    std::unique_ptr<Process> process = std::move(process_);
    if (!process) return;
    // Asked first, the engine can save its work. Where it cannot be asked,
    // or does not end in time, it is killed. For an engine that has already
    // ended by itself the first wait returns at once.
    if (process->ask_to_end() && process->wait(kEngineStopGrace)) return;
    ignore(process->terminate());
    ignore(process->wait(kEngineKillWait));
}

void EngineSlot::retire() {
    std::lock_guard lock(mutex_);
    end_locked();
}

void EngineSlot::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    end_locked();
}

bool EngineSlot::holds_engine() {
    std::lock_guard lock(mutex_);
    return process_ != nullptr;
}

bool EngineSlot::stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
}

void stop_engine(App& app) {
    if (EngineSlot* slot = app.engine_slot()) slot->stop();
}

}  // namespace tamri
