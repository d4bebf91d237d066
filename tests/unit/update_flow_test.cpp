#include "update/flow.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tamri {
namespace {

// Records every dialog in a shared event log and answers as scripted.
class ScriptedDialogs final : public Dialogs {
  public:
    explicit ScriptedDialogs(std::vector<std::string>& log) : log_(log) {}
    Result<bool> show(const std::string& title, const std::string& text,
                      const DialogButtons& buttons) override {
        std::string buttons_text =
            buttons.accept.empty() ? "[OK]" : "[" + buttons.accept + "|" + buttons.decline + "]";
        log_.push_back("dialog " + title + " " + buttons_text + " " + text);
        if (fail_to_show) return fail("no display");
        return accept;
    }
    bool accept = false;
    bool fail_to_show = false;

  private:
    std::vector<std::string>& log_;
};

UpdateOffer offer_of(std::string version) {
    UpdateOffer offer;
    offer.version = std::move(version);
    offer.current_version = "0.1.0";
    offer.download_url = "https://dl.example/p.exe";
    return offer;
}

const std::string kOfferDialog =
    "dialog Lumeno AI update [Install and restart|Later] Lumeno AI 0.2.0 is available (you have "
    "0.1.0).\n\nInstall it now? Lumeno AI will restart; running tasks continue after the restart.";

TEST(UpdateFlow, ShowsExactlyWhatEachOutcomeCallsFor) {
    enum class Answer { none, accept, decline, fail_to_show };
    struct Case {
        const char* name;
        CheckResult outcome;
        bool interactive;
        Answer answer;
        std::vector<std::string> log;
    };
    const std::string latest = "dialog Lumeno AI update [OK] You have the latest version (0.1.0).";
    const std::string failed =
        "dialog Lumeno AI update [OK] Could not check for updates: Could not resolve host: "
        "u.example";
    const std::string install_failed =
        "dialog Lumeno AI update [OK] The update could not be installed: download refused";
    const Case cases[] = {
        {"menu, no newer release",
         std::optional<UpdateOffer>(),
         true,
         Answer::none,
         {"check", latest}},
        {"background, no newer release",
         std::optional<UpdateOffer>(),
         false,
         Answer::none,
         {"check"}},
        {"menu, check failed",
         fail("Could not resolve host: u.example"),
         true,
         Answer::none,
         {"check", failed}},
        {"background, check failed",
         fail("Could not resolve host: u.example"),
         false,
         Answer::none,
         {"check"}},
        {"menu, offer declined", offer_of("0.2.0"), true, Answer::decline, {"check", kOfferDialog}},
        {"background, offer declined",
         offer_of("0.2.0"),
         false,
         Answer::decline,
         {"check", kOfferDialog}},
        {"offer dialog failed to show",
         offer_of("0.2.0"),
         true,
         Answer::fail_to_show,
         {"check", kOfferDialog}},
        {"menu, offer accepted, install failed",
         offer_of("0.2.0"),
         true,
         Answer::accept,
         {"check", kOfferDialog, "install 0.2.0", install_failed}},
        {"background, offer accepted, install failed",
         offer_of("0.2.0"),
         false,
         Answer::accept,
         {"check", kOfferDialog, "install 0.2.0", install_failed}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        ScriptedDialogs dialogs(log);
        dialogs.accept = c.answer == Answer::accept;
        dialogs.fail_to_show = c.answer == Answer::fail_to_show;
        UpdateFlow flow{dialogs,
                        [&] {
                            log.push_back("check");
                            return c.outcome;
                        },
                        [&](const UpdateOffer& offer) -> Result<void> {
                            log.push_back("install " + offer.version);
                            return fail("download refused");
                        },
                        [](std::chrono::seconds) {}, "0.1.0"};
        run_update_check(flow, c.interactive);
        EXPECT_EQ(log, c.log) << c.name;
    }
}

TEST(UpdateFlow, AcceptingInABuildThatCannotInstallSaysSo) {
    std::vector<std::string> log;
    ScriptedDialogs dialogs(log);
    dialogs.accept = true;
    UpdateFlow flow{dialogs, [] { return CheckResult(offer_of("0.2.0")); }, install_unavailable,
                    [](std::chrono::seconds) {}, "0.1.0"};
    run_update_check(flow, false);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(
        log[1],
        "dialog Lumeno AI update [OK] The update could not be installed: installing updates is "
        "not available in this build yet");
}

struct ScheduleEnd {};

TEST(UpdateFlow, ScheduleWaitsAMinuteThenSixHoursAfterEachRunHasEnded) {
    std::vector<std::string> log;
    ScriptedDialogs dialogs(log);
    int sleeps = 0;
    int checks = 0;
    UpdateFlow flow{dialogs,
                    [&]() -> CheckResult {
                        log.push_back("check");
                        // The second run finds an offer; the others find nothing.
                        if (++checks == 2) return offer_of("0.2.0");
                        return std::optional<UpdateOffer>();
                    },
                    install_unavailable,
                    [&](std::chrono::seconds s) {
                        log.push_back("sleep " + std::to_string(s.count()));
                        if (++sleeps == 4) throw ScheduleEnd{};
                    },
                    "0.1.0"};
    EXPECT_THROW(run_periodic_update_checks(flow), ScheduleEnd);
    EXPECT_EQ(log, (std::vector<std::string>{"sleep 60", "check", "sleep 21600", "check",
                                             kOfferDialog, "sleep 21600", "check", "sleep 21600"}));
}

// Dialogs that stay open until the test lets them close, as a user who has
// not answered yet; each answers "Later". Every wait is bounded so that a
// broken gate fails the test instead of hanging it.
class HeldDialogs final : public Dialogs {
  public:
    explicit HeldDialogs(std::function<void(const std::string&)> log) : log_(std::move(log)) {}
    Result<bool> show(const std::string&, const std::string& text, const DialogButtons&) override {
        log_(text);
        std::unique_lock lock(mutex_);
        ++opened_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return closable_ > closed_; });
        ++closed_;
        changed_.notify_all();
        return false;
    }
    bool wait_opened(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return opened_ >= n; });
    }
    void close(int n) {
        std::lock_guard lock(mutex_);
        closable_ += n;
        changed_.notify_all();
    }
    int opened() {
        std::lock_guard lock(mutex_);
        return opened_;
    }

  private:
    std::function<void(const std::string&)> log_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int opened_ = 0;
    int closable_ = 0;
    int closed_ = 0;
};

// A thread-safe event log, as runs on several workers write it.
class SharedLog {
  public:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() {
        std::lock_guard lock(mutex_);
        return entries_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

// Until every worker of `pool` is idle again: the runs have ended.
bool wait_idle(const TaskPool& pool) {
    for (int i = 0; i < 6000; ++i) {
        if (pool.idle_count() == pool.worker_count()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(UpdateFlow, MenuRequestsWhileARunIsUnderWayAreDropped) {
    SharedLog log;
    HeldDialogs dialogs([&](const std::string& text) { log.add("dialog " + text); });
    TaskPool pool;
    auto flow = std::make_shared<const UpdateFlow>(
        UpdateFlow{dialogs,
                   [&] {
                       log.add("check");
                       return CheckResult(offer_of("0.2.0"));
                   },
                   install_unavailable, [](std::chrono::seconds) {}, "0.1.0"});
    check_for_updates(pool, flow, true);
    ASSERT_TRUE(dialogs.wait_opened(1));
    for (int i = 0; i < 300; ++i) check_for_updates(pool, flow, true);
    dialogs.close(1);
    ASSERT_TRUE(wait_idle(pool));
    EXPECT_EQ(dialogs.opened(), 1);

    // Once the run has ended, the next request is a run of its own.
    check_for_updates(pool, flow, true);
    ASSERT_TRUE(dialogs.wait_opened(2));
    dialogs.close(1);
    ASSERT_TRUE(wait_idle(pool));
    const std::string offer = "dialog " + offer_text("0.2.0", "0.1.0");
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"check", offer, "check", offer}));
}

TEST(UpdateFlow, TheScheduleAndTheMenuNeverRunAtOnce) {
    SharedLog log;
    HeldDialogs dialogs([&](const std::string& text) { log.add("dialog " + text); });
    TaskPool pool;
    std::shared_ptr<const UpdateFlow> flow;
    int sleeps = 0;
    flow = std::make_shared<const UpdateFlow>(
        UpdateFlow{dialogs,
                   [&] {
                       log.add("check");
                       return CheckResult(offer_of("0.2.0"));
                   },
                   install_unavailable,
                   [&](std::chrono::seconds s) {
                       log.add("sleep " + std::to_string(s.count()));
                       switch (++sleeps) {
                           case 2:
                               // A menu run whose offer is still open when the next round is due.
                               check_for_updates(pool, flow, true);
                               if (!dialogs.wait_opened(2)) throw ScheduleEnd{};
                               break;
                           case 3:
                               dialogs.close(2);  // the menu's offer, then the next round's
                               if (!wait_idle(pool)) throw ScheduleEnd{};
                               break;
                           case 4:
                               throw ScheduleEnd{};
                       }
                   },
                   "0.1.0"});
    std::thread schedule([&] {
        try {
            run_periodic_update_checks(*flow);
        } catch (const ScheduleEnd&) {
        }
    });
    // The background run's offer is open: a click then starts nothing.
    ASSERT_TRUE(dialogs.wait_opened(1));
    check_for_updates(pool, flow, true);
    dialogs.close(1);
    schedule.join();
    ASSERT_TRUE(wait_idle(pool));

    const std::string offer = "dialog " + offer_text("0.2.0", "0.1.0");
    EXPECT_EQ(log.entries(),
              (std::vector<std::string>{"sleep 60", "check", offer, "sleep 21600", "check", offer,
                                        "sleep 21600", "check", offer, "sleep 21600"}));
}

}  // namespace
}  // namespace tamri
