#include "engine/engine_slot.h"

#include "app/app.h"
#include "platform/process.h"

namespace tamri {

EngineSlot::EngineSlot(std::unique_ptr<Process> process) : process_(std::move(process)) {}
EngineSlot::~EngineSlot() = default;

void EngineSlot::stop() {
    std::lock_guard lock(mutex_);
    std::unique_ptr<Process> process = std::move(process_);
    if (!process) return;
    // Fails when the engine has already ended by itself; the wait then
    // returns at once.
    ignore(process->terminate());
    ignore(process->wait(kEngineStopWait));
}

bool EngineSlot::holds_engine() {
    std::lock_guard lock(mutex_);
    return process_ != nullptr;
}

void stop_engine(App& app) {
    if (EngineSlot* slot = app.engine_slot()) slot->stop();
}

}  // namespace tamri
