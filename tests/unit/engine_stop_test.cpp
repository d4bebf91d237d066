// Stopping the engine without the UI thread waiting for it: Quit, the
// user's restart, and what the slot answers while an engine takes its time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "app/handlers.h"
#include "app/quit.h"
#include "app/setup.h"
#include "engine/engine_entry.h"
#include "engine/engine_page.h"
#include "engine/engine_slot.h"
#include "engine/readiness_watcher.h"
#include "fakes/app_fakes.h"
#include "platform/engine_files.h"
#include "tray/tray.h"

namespace tamri {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// An engine that takes its time to end once asked, until the test lets it.
class SlowEngine final : public Process {
  public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false;
        bool released = false;
    };
    explicit SlowEngine(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    long pid() const override { return 9; }
    Result<void> ask_to_end() override {
        std::lock_guard lock(gate_->mutex);
        gate_->asked = true;
        gate_->changed.notify_all();
        return {};
    }
    Result<void> terminate() override { return {}; }
    Result<int> wait(std::chrono::milliseconds) override {
        std::unique_lock lock(gate_->mutex);
        gate_->changed.wait(lock, [this] { return gate_->released; });
        return 0;
    }
    Result<void> watch_end(std::function<void()>) override { return {}; }

  private:
    std::shared_ptr<Gate> gate_;
};

TEST(EngineSlot, WhileAnEngineTakesItsTimeTheSlotAnswersAndLaunchesAreRefused) {
    auto gate = std::make_shared<SlowEngine::Gate>();
    EngineSlot slot(std::make_unique<SlowEngine>(gate));
    std::promise<void> first_done, second_done;
    std::thread first([&] { slot.stop(run_on_own_thread, [&] { first_done.set_value(); }); });
    first.join();  // the call itself hands the ending off and returns
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, 10s, [&] { return gate->asked; }));
    }
    // What the UI thread asks of the slot, and a launch, do not wait for
    // the engine's grace.
    auto answers = std::async(std::launch::async, [&] {
        const bool holds = slot.holds_engine();
        const bool stopped = slot.stopped();
        slot.watch([](ProcessEnd) {});
        bool spawned = false;
        auto launched = slot.launch([&]() -> Result<std::unique_ptr<Process>> {
            spawned = true;
            return fail("not to be started");
        });
        return std::make_tuple(holds, stopped, launched ? "" : launched.error().text, spawned);
    });
    ASSERT_EQ(answers.wait_for(10s), std::future_status::ready) << "the slot waited on the engine";
    EXPECT_EQ(answers.get(), std::make_tuple(false, true, std::string(kShellEnding), false));

    // A second stop (the final exit event) waits until the first has
    // finished, its `done` included, and then finds nothing.
    std::thread second([&] {
        slot.stop();
        second_done.set_value();
    });
    EXPECT_EQ(second_done.get_future().wait_for(200ms), std::future_status::timeout);
    {
        std::lock_guard lock(gate->mutex);
        gate->released = true;
    }
    gate->changed.notify_all();
    EXPECT_EQ(first_done.get_future().wait_for(10s), std::future_status::ready);
    second.join();
}

struct Quitting : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(run_setup(f.app, {}, fakes::recorded_tasks(f)));
        ASSERT_TRUE(f.watched.entry->enter(entry_address(f.watched.port, f.watched.token)));
        f.spawner.engine.ask = fakes::FakeEngineState::Ask::ignores;
        f.log.clear();
    }
    std::vector<std::string> engine_and_exit() const {
        std::vector<std::string> out;
        for (const auto& line : f.log)
            if (line.starts_with("process.") || line.starts_with("request_exit") ||
                line.starts_with("spawn") || line.starts_with("tray.notify"))
                out.push_back(line);
        return out;
    }
    fakes::FakeApp f;
};

TEST_F(Quitting, TheWindowGoesAtOnceAndTheExitComesOnceTheEngineHasEnded) {
    f.tray.icon->on_menu(kMenuQuit);
    EXPECT_FALSE(f.shell.window->visible);
    EXPECT_THAT(engine_and_exit(), IsEmpty()) << "the UI thread waited on the engine";

    // Meanwhile the tray answers; neither a second Quit nor "Open" (or a
    // second start) undoes the first, and a restart that was due starts
    // nothing.
    f.tray.icon->on_menu(kMenuQuit);
    f.tray.icon->on_menu(kMenuShow);
    on_second_instance(f.app, {}, "");
    EXPECT_FALSE(f.shell.window->visible);
    EXPECT_EQ(f.background.size(), 1u);
    f.app.restart_engine();
    // The engine is slow: after a second the tray says what goes on.
    f.shell.run_delayed();
    EXPECT_THAT(engine_and_exit(),
                ElementsAre("tray.notify Lumeno AI: " + std::string(kStoppingNoticeText)));

    f.run_background();
    EXPECT_THAT(
        engine_and_exit(),
        ElementsAre("tray.notify Lumeno AI: " + std::string(kStoppingNoticeText),
                    "process.ask_to_end 4242", "process.wait 4242", "process.terminate 4242",
                    "process.wait 4242", "process.close 4242", "request_exit 0"));
    EXPECT_EQ(f.spawner.spawns, 1);
    // The final exit event's stop finds nothing.
    f.log.clear();
    handle_run_event(f.app);
    EXPECT_THAT(engine_and_exit(), IsEmpty());
}

TEST_F(Quitting, AnEngineThatEndsInTimeGetsNoNoticeAndNoSlotExitsAtOnce) {
    f.spawner.engine.ask = fakes::FakeEngineState::Ask::ends;
    f.tray.icon->on_menu(kMenuQuit);
    f.run_background();
    f.shell.run_delayed();
    EXPECT_THAT(engine_and_exit(), ElementsAre("process.ask_to_end 4242", "process.wait 4242",
                                               "process.close 4242", "request_exit 0"));

    fakes::FakeApp before_launch;  // Quit before the engine was ever launched
    quit(before_launch.app);
    EXPECT_THAT(before_launch.log, ElementsAre("request_exit 0"));
}

TEST_F(Quitting, TheUsersRestartEndsTheOldEngineOffTheUiThreadAndQuitThenStartsNone) {
    const EngineLaunch first = f.watched;
    ASSERT_TRUE(f.app.restart_engine());
    EXPECT_TRUE(first.entry->closed());
    EXPECT_EQ(f.shell.window->scripts.back(), restarting_script());
    EXPECT_THAT(engine_and_exit(), IsEmpty());
    // The retired engine ends before its retire has run: that end was asked
    // for, and starts no restart of its own.
    f.spawner.end_engine();
    EXPECT_TRUE(f.shell.delayed.empty());
    f.run_background();
    EXPECT_EQ(f.spawner.spawns, 2);
    EXPECT_NE(f.watched.token, first.token);

    // Quit while a restart's retire is under way: no engine comes after it.
    ASSERT_TRUE(f.watched.entry->enter(entry_address(f.watched.port, f.watched.token)));
    ASSERT_TRUE(f.app.restart_engine());
    f.tray.icon->on_menu(kMenuQuit);
    f.log.clear();
    f.run_background();
    EXPECT_EQ(f.spawner.spawns, 2);
    EXPECT_THAT(engine_and_exit(), ElementsAre("process.ask_to_end 4242", "process.wait 4242",
                                               "process.terminate 4242", "process.wait 4242",
                                               "process.close 4242", "request_exit 0"));
}

// A start at sign-in whose first engine start fails is tried once more by
// itself; one the user sees waits for the user.
TEST(UnseenStart, AFailedFirstStartIsTriedOnceMoreAfterABackOff) {
    struct Case {
        const char* name;
        bool minimized;
        bool spawn_refused;
    };
    for (const Case& c : {Case{"ends before the hand-off, at sign-in", true, false},
                          Case{"cannot be started, at sign-in", true, true},
                          Case{"ends before the hand-off, seen", false, false}}) {
        SCOPED_TRACE(c.name);
        fakes::FakeApp f;
        f.spawner.refuse = c.spawn_refused;
        ASSERT_TRUE(run_setup(f.app, {.start_minimized = c.minimized}, fakes::recorded_tasks(f)));
        if (!c.spawn_refused) f.spawner.end_engine();
        if (!c.minimized) {
            EXPECT_TRUE(f.shell.delayed.empty());
            EXPECT_EQ(f.shell.window->scripts.back(), show_engine_actions_script());
            continue;
        }
        ASSERT_EQ(f.shell.delayed.size(), 1u);
        EXPECT_EQ(f.shell.delayed[0].delay, 30000ms);
        const std::string failed_token = f.watched.token;
        f.spawner.refuse = false;
        f.shell.run_delayed();
        EXPECT_TRUE(f.watched.engine_started);
        EXPECT_NE(f.watched.token, failed_token);
        // Once only: a second failure waits for the user.
        f.spawner.end_engine();
        EXPECT_TRUE(f.shell.delayed.empty());
        EXPECT_EQ(f.shell.window->scripts.back(), show_engine_actions_script());
        EXPECT_FALSE(f.shell.window->visible);
    }

    // The user's own restart in the meantime takes the retry's place.
    fakes::FakeApp f;
    ASSERT_TRUE(run_setup(f.app, {.start_minimized = true}, fakes::recorded_tasks(f)));
    f.spawner.end_engine();
    ASSERT_TRUE(f.app.restart_engine());
    f.run_background();
    EXPECT_EQ(f.spawner.spawns, 2);
    f.shell.run_delayed();
    EXPECT_EQ(f.spawner.spawns, 2);
}

}  // namespace
}  // namespace tamri
