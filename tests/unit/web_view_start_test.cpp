#include "platform/portable/web_view_start.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamri {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Drives a start through a sequence of events, one letter each:
//   w  a window asks for the environment      e  the environment comes
//   f  the environment fails (access denied)  m  ... fails: no runtime
//   c  the window's content exists            x  the content fails
//   t  the time limit passes
// and notes what the windows were let do, what was reported, and when.
struct StartRun {
    std::vector<std::string> log;
    std::vector<std::function<void()>> posted;
    bool late_environment_taken = true;

    explicit StartRun(const std::string& events) {
        WebViewStart start(
            [this](std::function<void()> task) { posted.push_back(std::move(task)); },
            [this](const WebViewStartFailure& f) {
                log.push_back(std::string(f.runtime_missing ? "missing: " : "") + f.message());
            });
        int windows = 0;
        for (char event : events) {
            const std::size_t before = log.size();
            switch (event) {
                case 'w': {
                    std::string name = "window " + std::to_string(++windows);
                    start.when_environment_ready([this, name] { log.push_back(name); });
                    break;
                }
                case 'e':
                    late_environment_taken = start.environment_ready();
                    break;
                case 'f':
                    start.environment_failed(0x80070005u, false);
                    break;
                case 'm':
                    start.environment_failed(0x80070002u, true);
                    break;
                case 'c':
                    start.content_ready();
                    break;
                case 'x':
                    start.content_failed(0x8007000Eu);
                    break;
                case 't':
                    start.time_limit_passed();
                    break;
            }
            // A report never runs inside the runtime's callback: it is
            // posted, and runs when the UI thread comes to it.
            for (std::size_t i = before; i < log.size(); ++i)
                EXPECT_EQ(log[i].rfind("window", 0), 0u) << events << ": " << log[i];
            auto tasks = std::move(posted);
            posted.clear();
            for (auto& task : tasks) task();
        }
    }
};

TEST(WebViewStart, WindowsGoOnOnceTheEnvironmentComesAndAFailureIsReportedOnce) {
    const std::string denied =
        "Lumeno AI Desktop could not start: the web view could not be started (error 0x80070005)";
    const std::string timed_out =
        "Lumeno AI Desktop could not start: the web view did not start within 30 seconds";
    struct Case {
        const char* events;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // A window made before or after the environment comes goes on once.
        {"wec", {"window 1"}},
        {"ewc", {"window 1"}},
        {"wwe", {"window 1", "window 2"}},
        // Every error but a missing runtime is reported, with its code.
        {"wf", {denied}},
        {"wm",
         {"missing: Lumeno AI Desktop could not start: the web view could not be started "
          "(error 0x80070002)"}},
        // A failure before any window exists is reported all the same, and
        // a window that asks afterwards never goes on.
        {"fw", {denied}},
        {"wex",
         {"window 1",
          "Lumeno AI Desktop could not start: the web view could not be created (error "
          "0x8007000E)"}},
        // The time limit covers both steps, and nothing once the start is over.
        {"wt", {timed_out}},
        {"wet", {"window 1", timed_out}},
        {"wect", {"window 1"}},
        // Reported once, whatever comes after.
        {"wtfetx", {timed_out}},
        {"wfttx", {denied}},
    };
    for (const Case& c : cases) {
        StartRun run(c.events);
        EXPECT_THAT(run.log, ElementsAreArray(c.expected)) << c.events;
    }
}

TEST(WebViewStart, AnEnvironmentThatComesAfterTheTimeLimitIsRefused) {
    StartRun late("wte");
    EXPECT_FALSE(late.late_environment_taken);
    EXPECT_THAT(
        late.log,
        ElementsAre(
            "Lumeno AI Desktop could not start: the web view did not start within 30 seconds"));

    StartRun in_time("we");
    EXPECT_TRUE(in_time.late_environment_taken);
    EXPECT_THAT(in_time.log, ElementsAre("window 1"));
}

}  // namespace
}  // namespace tamri
