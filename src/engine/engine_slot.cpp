#include "engine/engine_slot.h"

#include "app/app.h"

namespace tamri {

EngineSlot::EngineSlot(std::unique_ptr<Process> process) : process_(std::move(process)) {}
EngineSlot::~EngineSlot() = default;

Result<long> EngineSlot::launch(const std::function<Result<std::unique_ptr<Process>>()>& spawn) {
    std::unique_lock lock(mutex_);
    if (stopped_) return fail(kShellEnding);
    // Whatever was there has been taken out by its end or a retire; one
    // left behind would run on unwatched.
    end(lock, nullptr);
    if (stopped_) return fail(kShellEnding);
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

void EngineSlot::end(std::unique_lock<std::mutex>& lock, const std::function<void()>& done) {
    ending_done_.wait(lock, [this] { return !ending_; });
    std::unique_ptr<Process> process = std::move(process_);
    if (process) {
        ending_ = true;
        lock.unlock();
        // Asked first, the engine can save its work. Where it cannot be
        // asked, or does not end in time, it is killed. For an engine that
        // has already ended by itself the first wait returns at once.
        if (!process->ask_to_end() || !process->wait(kEngineStopGrace)) {
            ignore(process->terminate());
            ignore(process->wait(kEngineKillWait));
        }
        process.reset();
        lock.lock();
    }
    // Still counted as ending: a stop waiting for this one returns only
    // after `done`, so what `done` uses is still there.
    if (done) {
        ending_ = true;
        lock.unlock();
        done();
        lock.lock();
    }
    ending_ = false;
    ending_done_.notify_all();
}

void EngineSlot::retire(const Background& background, std::function<void()> done) {
    background([this, done = std::move(done)] {
        std::unique_lock lock(mutex_);
        end(lock, done);
    });
}

void EngineSlot::stop(const Background& background, std::function<void()> done) {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    background([this, done = std::move(done)] {
        std::unique_lock lock(mutex_);
        end(lock, done);
    });
}

void EngineSlot::stop() {
    stop([](std::function<void()> job) { job(); }, nullptr);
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
