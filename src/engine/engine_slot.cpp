#include "engine/engine_slot.h"

#include "app/app.h"
#include "platform/process.h"

namespace tamri {

EngineSlot::EngineSlot(std::unique_ptr<Process> process) : process_(std::move(process)) {}
EngineSlot::~EngineSlot() = default;

void EngineSlot::watch(std::function<void()> on_end) {
    std::lock_guard lock(mutex_);
    if (!process_) return;
    // The slot lives as long as the application; the report comes on the UI
    // thread, where the application ends only after its loop has.
    ignore(process_->watch_end([this, on_end = std::move(on_end)] {
        if (holds_engine()) on_end();
    }));
}

void EngineSlot::stop() {
    std::lock_guard lock(mutex_);
    std::unique_ptr<Process> process = std::move(process_);
    if (!process) return;
    // Asked first, the engine can save its work. Where it cannot be asked,
    // or does not end in time, it is killed. For an engine that has already
    // ended by itself the first wait returns at once.
    if (process->ask_to_end() && process->wait(kEngineStopGrace)) return;
    ignore(process->terminate());
    ignore(process->wait(kEngineKillWait));
}

bool EngineSlot::holds_engine() {
    std::lock_guard lock(mutex_);
    return process_ != nullptr;
}

void stop_engine(App& app) {
    if (EngineSlot* slot = app.engine_slot()) slot->stop();
}

}  // namespace tamri
