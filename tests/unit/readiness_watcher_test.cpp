/*
 * Runs the engine watcher on a fake clock with a fake window, so three minutes of waiting cost no
 * real time. FakeTime supplies the functions the watcher calls and logs each sleep, probe and
 * lookup, while Watch joins it to a window. A test sets when the port answers and who holds it,
 * runs the watch to its end, and then reads the log, the elapsed time and what the window was
 * told. A watch ends with a navigation to the engine, with the failure text and buttons, or, when
 * the entry is closed, with the closing word alone.
 */
#include "engine/readiness_watcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine_entry.h"
#include "engine/engine_page.h"
#include "fakes/app_fakes.h"

namespace tamri {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// A clock that only moves when the watcher sleeps or probes.
struct FakeTime {
    // Starts at the clock's epoch, so the time since the epoch is the time elapsed.
    std::chrono::steady_clock::time_point t{};
    std::vector<std::string> events;
    std::function<bool(std::chrono::milliseconds elapsed)> listening = [](auto) { return false; };
    std::chrono::milliseconds probe_cost = 0ms;  // how long a failed probe takes
    // Who holds what listens; by default the engine (pid 4242) itself.
    std::function<Result<std::vector<LoopbackListener>>(std::chrono::milliseconds elapsed)> owners =
        [](auto) { return std::vector<LoopbackListener>{{{4242}}}; };
    Result<std::vector<long>> engine_tree = std::vector<long>{4242, 5000};

    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
    }

    // The functions hold a pointer to this object, so it has to stay in place until the watch
    // returns.
    WatcherEnvironment env() {
        return {
            [this] { return t; },
            [this](std::chrono::milliseconds d) {
                events.push_back("sleep " + std::to_string(d.count()));
                t += d;
            },
            [this](std::uint16_t port, std::chrono::milliseconds timeout) {
                events.push_back("probe " + std::to_string(port) + " " +
                                 std::to_string(timeout.count()));
                // The port is judged at the moment the probe starts; the cost of a failure is
                // added afterwards, and a probe that connects takes no time.
                bool up = listening(elapsed());
                if (!up) t += probe_cost;
                return up;
            },
            [this](std::uint16_t port, const std::vector<long>& candidates) {
                std::string asked;
                for (long pid : candidates) asked += " " + std::to_string(pid);
                events.push_back("listeners " + std::to_string(port) + asked);
                return owners(elapsed());
            },
            [this](long pid) {
                events.push_back("tree " + std::to_string(pid));
                return engine_tree;
            },
        };
    }
};

// The window is built with the log, so the log has to be declared first.
struct Watch {
    fakes::Log log;
    fakes::FakeWindow window{log, WindowSpec{.label = "main"}, nullptr, nullptr};
    FakeTime time;
    void run(EngineLaunch launch) {
        watch_engine(window, std::move(launch), time.env(), "C:\\\\x.log");
    }
};

const std::string kToken(48, 'a');

TEST(ReadinessWatcher, NavigatesToTheEntryAddressOnceAProbeConnects) {
    Watch w;
    // Failed probes cost nothing here, so they start at 0, 250 and 500 ms and the third connects.
    // The process tree is then read before the listeners, because its pids are the candidates for
    // that lookup.
    w.time.listening = [](auto elapsed) { return elapsed >= 500ms; };
    w.run({47824, kToken, true, 4242});
    EXPECT_THAT(w.time.events,
                ElementsAre("probe 47824 300", "sleep 250", "probe 47824 300", "sleep 250",
                            "probe 47824 300", "tree 4242", "listeners 47824 4242 5000"));
    EXPECT_THAT(w.window.navigations,
                ElementsAre("http://127.0.0.1:47824/desktop/enter?token=" + kToken));
    EXPECT_TRUE(w.window.scripts.empty());
}

TEST(ReadinessWatcher, AnEngineThatWasNeverStartedFailsAtOnceWithoutProbing) {
    Watch w;
    // The third field says the engine was not started. The empty event log shows that not even one
    // sleep or probe is spent on it.
    w.run({47821, kToken, false});
    EXPECT_TRUE(w.time.events.empty());
    EXPECT_THAT(w.window.scripts,
                ElementsAre(failure_script("C:\\\\x.log"), show_engine_actions_script()));
    EXPECT_TRUE(w.window.navigations.empty());
}

TEST(ReadinessWatcher, GivesUpOnceMoreThan179WholeSecondsHavePassed) {
    Watch w;
    w.time.probe_cost = 300ms;  // every probe times out
    w.run({47821, kToken, true, 4242});
    const auto probes =
        std::count_if(w.time.events.begin(), w.time.events.end(),
                      [](const std::string& e) { return e.rfind("probe", 0) == 0; });
    // 550 ms a round: the last probe starts before 180 s have passed.
    EXPECT_EQ(probes, 328);
    EXPECT_LT(w.time.t.time_since_epoch(), 181s);
    EXPECT_EQ(w.window.scripts.size(), 2u);  // the failure text, then the buttons

    Watch late;  // an engine that comes up just before the last probe is still taken
    late.time.probe_cost = 300ms;
    // 179,300 ms is exactly 326 rounds, so the 327th probe, the last but one, is the first to
    // connect.
    late.time.listening = [](auto elapsed) { return elapsed >= 179300ms; };
    late.run({47821, kToken, true, 4242});
    EXPECT_EQ(late.window.navigations.size(), 1u);
    EXPECT_TRUE(late.window.scripts.empty());
}

TEST(ReadinessWatcher, AnEngineThatEndsStopsTheWatchAndItsReportIsTheOnlyWord) {
    // The engine never listens and ends after 1 s; its end is reported on
    // the UI thread, which closes the way to it.
    Watch w;
    auto entry = std::make_shared<EngineEntry>(w.window);
    // Closing the entry inside a probe puts the engine's end between two steps of the watcher. The
    // probe at 1000 ms does it; one more sleep ends at 1250 ms, within the bound below, while
    // another full round would reach 1500 ms.
    w.time.listening = [&](auto elapsed) {
        if (elapsed >= 1s) entry->close("ended");
        return false;
    };
    w.run({47821, kToken, true, 4242, entry});
    EXPECT_LT(w.time.elapsed(), 1300ms);  // no probe after the end
    EXPECT_THAT(w.window.scripts, ElementsAre("ended"));
    EXPECT_TRUE(w.window.navigations.empty());    // never to the port
    EXPECT_EQ(w.window.replacements.size(), 1u);  // to our page

    // A running engine: the hand-off goes through the same way.
    Watch up;
    auto open = std::make_shared<EngineEntry>(up.window);
    up.time.listening = [](auto) { return true; };
    up.run({47821, kToken, true, 4242, open});
    EXPECT_THAT(up.window.navigations,
                ElementsAre("http://127.0.0.1:47821/desktop/enter?token=" + kToken));
}

TEST(ReadinessWatcher, OnlyTheEngineOrAProcessItStartedHoldsThePort) {
    const std::vector<long> tree{4242, 5000, 5001};  // the engine, a child, a grandchild
    struct Case {
        const char* what;
        std::vector<LoopbackListener> listeners;
        bool engine_holds;
    };
    // Each listener is one socket with the pids that hold it. A socket passes when at least one
    // holder is in the tree, and all sockets must pass: {999, 5000} is accepted, but {4242} beside
    // a separate {999} is not. An empty holder list fails unless the second field says the system
    // names no owners.
    const std::vector<Case> cases{
        {"nothing listens", {}, false},
        {"the engine", {{{4242}}}, true},
        {"a grandchild of the engine", {{{5001}}}, true},
        {"a stranger", {{{999}}}, false},
        {"a holder this user cannot see", {{{}}}, false},
        {"a stranger beside the engine on the same port", {{{4242}}, {{999}}}, false},
        {"the engine's socket, shared with a stranger", {{{999, 5000}}}, true},
        {"two sockets of the engine's", {{{4242}}, {{4242}}}, true},
        {"a system that names no owners", {{{}, true}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine_holds_port(c.listeners, tree), c.engine_holds) << c.what;
    EXPECT_FALSE(engine_holds_port({{{4242}}}, {})) << "an engine that no longer runs";
    // An empty tree is refused even where owners are unnamed, so that exception never stands in
    // for a running engine.
    EXPECT_FALSE(engine_holds_port({{{}, true}}, {})) << "no engine, owners unnamed";
}

TEST(ReadinessWatcher, AStrangerOnThePortCountsAsNothingListening) {
    // A squatter accepts from the start; the engine listens after 2 s.
    Watch w;
    w.time.listening = [](auto) { return true; };
    w.time.owners = [](auto elapsed) -> Result<std::vector<LoopbackListener>> {
        if (elapsed < 2s) return std::vector<LoopbackListener>{{{999}}};
        return std::vector<LoopbackListener>{{{5000}}};
    };
    w.run({47821, kToken, true, 4242});
    EXPECT_THAT(w.window.navigations,
                ElementsAre("http://127.0.0.1:47821/desktop/enter?token=" + kToken));
    // Rounds are 250 ms apart, so the probe at 2000 ms is the first to find the engine as holder.
    // The upper bound shows that no further round was needed.
    EXPECT_GE(w.time.elapsed(), 2s);
    EXPECT_LT(w.time.elapsed(), 2250ms);
    // A refused holder leads to the same 250 ms sleep as a failed probe, and then the port is
    // tried afresh.
    EXPECT_THAT(std::vector(w.time.events.begin(), w.time.events.begin() + 4),
                ElementsAre("probe 47821 300", "tree 4242", "listeners 47821 4242 5000",
                            "sleep 250"));

    // Held by a stranger to the end, or never to be told: the usual failure.
    for (bool table_fails : {false, true}) {
        Watch squatted;
        squatted.time.listening = [](auto) { return true; };
        if (table_fails)
            squatted.time.owners = [](auto) -> Result<std::vector<LoopbackListener>> {
                return fail("no table");
            };
        else
            squatted.time.engine_tree = std::vector<long>{};  // the engine is gone
        // The owners left at their default still name pid 4242, so in the second pass it is the
        // empty tree alone that refuses the port.
        squatted.run({47821, kToken, true, 4242});
        EXPECT_TRUE(squatted.window.navigations.empty());
        EXPECT_THAT(squatted.window.scripts,
                    ElementsAre(failure_script("C:\\\\x.log"), show_engine_actions_script()));
        // Neither a failed lookup nor an empty tree ends the watch early; it keeps trying until
        // the time limit.
        EXPECT_GE(squatted.time.elapsed(), 180s);
    }
}

TEST(ReadinessWatcher, TheFailureScriptIsTheExactTextThePageRuns) {
    // The path is passed with its backslashes already doubled, because it goes unchanged into a
    // quoted JavaScript string, where each pair stands for one backslash.
    const std::string windows = failure_script("%LOCALAPPDATA%\\\\Tamri\\\\logs\\\\tamri.log");
    EXPECT_EQ(
        windows,
        "document.getElementById('msg').textContent = 'The Lumeno AI engine did not start. Log: "
        "%LOCALAPPDATA%\\\\Tamri\\\\logs\\\\tamri.log';document.querySelector('.bar').style."
        "display = "
        "'none';");
    EXPECT_EQ(windows.size(), 181u);
}

}  // namespace
}  // namespace tamri
