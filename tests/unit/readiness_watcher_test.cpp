#include "engine/readiness_watcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/app_fakes.h"

namespace tamri {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// A clock that only moves when the watcher sleeps or probes.
struct FakeTime {
    std::chrono::steady_clock::time_point t{};
    std::vector<std::string> events;
    std::function<bool(std::chrono::milliseconds elapsed)> listening = [](auto) { return false; };
    std::chrono::milliseconds probe_cost = 0ms;  // how long a failed probe takes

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
                bool up = listening(
                    std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()));
                if (!up) t += probe_cost;
                return up;
            },
        };
    }
};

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
    w.time.listening = [](auto elapsed) { return elapsed >= 500ms; };
    w.run({47824, kToken, true});
    EXPECT_THAT(w.time.events, ElementsAre("probe 47824 300", "sleep 250", "probe 47824 300",
                                           "sleep 250", "probe 47824 300"));
    EXPECT_THAT(w.window.navigations,
                ElementsAre("http://127.0.0.1:47824/desktop/enter?token=" + kToken));
    EXPECT_TRUE(w.window.scripts.empty());
}

TEST(ReadinessWatcher, AnEngineThatWasNeverStartedFailsAtOnceWithoutProbing) {
    Watch w;
    w.run({47821, kToken, false});
    EXPECT_TRUE(w.time.events.empty());
    EXPECT_THAT(w.window.scripts, ElementsAre(failure_script("C:\\\\x.log")));
    EXPECT_TRUE(w.window.navigations.empty());
}

TEST(ReadinessWatcher, GivesUpOnceMoreThan179WholeSecondsHavePassed) {
    Watch w;
    w.time.probe_cost = 300ms;  // every probe times out
    w.run({47821, kToken, true});
    const auto probes =
        std::count_if(w.time.events.begin(), w.time.events.end(),
                      [](const std::string& e) { return e.rfind("probe", 0) == 0; });
    // 550 ms a round: the last probe starts before 180 s have passed.
    EXPECT_EQ(probes, 328);
    EXPECT_LT(w.time.t.time_since_epoch(), 181s);
    EXPECT_EQ(w.window.scripts.size(), 1u);

    Watch late;  // an engine that comes up just before the last probe is still taken
    late.time.probe_cost = 300ms;
    late.time.listening = [](auto elapsed) { return elapsed >= 179300ms; };
    late.run({47821, kToken, true});
    EXPECT_EQ(late.window.navigations.size(), 1u);
    EXPECT_TRUE(late.window.scripts.empty());
}

TEST(ReadinessWatcher, TheFailureScriptIsTheExactTextThePageRuns) {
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
