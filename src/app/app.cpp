/*
 * Finds the main window anew on each call, and takes over the engine slot: ownership is stored
 * first, then the pointer is published.
 */
#include "app/app.h"

#include "engine/engine_slot.h"
#include "platform/shell.h"

namespace tamri {

App::App(AppServices services, AppFacts facts) : services_(services), facts_(std::move(facts)) {}

App::~App() = default;

Window* App::main_window() {
    return services_.shell.find_window(kMainWindowLabel);
}

void App::register_engine_slot(std::unique_ptr<EngineSlot> slot) {
    owned_slot_ = std::move(slot);
    engine_slot_.store(owned_slot_.get(), std::memory_order_release);
}

}  // namespace tamri
