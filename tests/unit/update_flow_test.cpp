#include "update/flow.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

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
                        [&](const UpdateOffer& offer, const DownloadWatch&) -> Result<void> {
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

// A progress window whose UI answers at once, on the worker's thread, and
// logs what it shows.
class ScriptedProgress final : public ProgressDialogs {
  public:
    explicit ScriptedProgress(std::vector<std::string>& log) : log_(log) {}
    void open(const std::string& title, const std::string& heading, const std::string& cancel_label,
              std::shared_ptr<ProgressExchange> exchange) override {
        log_.push_back("progress " + title + " " + heading + " [" + cancel_label + "]");
        exchange_ = std::move(exchange);
        exchange_->set_waker([this] { serve(); });
    }
    // The user presses Cancel once this detail shows.
    std::string cancel_at;

  private:
    void serve() {
        auto view = exchange_->take();
        if (view.close_requested) {
            log_.push_back("progress closed");
            exchange_->window_closed(false);
            return;
        }
        if (!view.state) return;
        log_.push_back("shows " + view.state->detail);
        if (view.state->detail == cancel_at) {
            log_.push_back("user cancels");
            exchange_->window_closed(true);
        }
    }
    std::vector<std::string>& log_;
    std::shared_ptr<ProgressExchange> exchange_;
};

TEST(UpdateFlow, TheDownloadShowsItsProgressAndACancelEndsTheRunSilently) {
    const std::string progress =
        "progress Lumeno AI update Downloading Lumeno AI 0.2.0\u2026 [Cancel]";
    const std::string failed =
        "dialog Lumeno AI update [OK] The update could not be installed: The signature "
        "verification failed";
    struct Case {
        const char* name;
        bool download_starts;
        std::string cancel_at;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"download, then a failed verification",
         true,
         "",
         {kOfferDialog, progress, "shows 0.0 kB of 2.0 kB", "shows 1.0 kB of 2.0 kB",
          "shows 2.0 kB of 2.0 kB", "progress closed", "verify", failed}},
        {"cancelled half-way",
         true,
         "1.0 kB of 2.0 kB",
         {kOfferDialog, progress, "shows 0.0 kB of 2.0 kB", "shows 1.0 kB of 2.0 kB",
          "user cancels", "transfer stopped"}},
        {"failed before the download began",
         false,
         "",
         {kOfferDialog, progress, "progress closed",
          "dialog Lumeno AI update [OK] The update could not be installed: The signature "
          "verification failed"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        ScriptedDialogs dialogs(log);
        dialogs.accept = true;
        ScriptedProgress windows(log);
        windows.cancel_at = c.cancel_at;
        // Like install(): a transfer in three parts that a cancel stops.
        auto install = [&](const UpdateOffer&, const DownloadWatch& watch) -> Result<void> {
            if (!c.download_starts) return fail("The signature verification failed");
            for (std::uint64_t received : {0, 1000, 2000}) {
                watch.on_progress(received, 2000);
                if (watch.cancel->cancelled()) {
                    log.push_back("transfer stopped");
                    watch.finished();
                    return fail(kHttpCancelledText);
                }
            }
            watch.finished();
            log.push_back("verify");
            return fail("The signature verification failed");
        };
        UpdateFlow flow{dialogs, [] { return CheckResult(offer_of("0.2.0")); },
                        install, [](std::chrono::seconds) {},
                        "0.1.0", &windows};
        run_update_check(flow, true);
        EXPECT_EQ(log, c.log) << c.name;
    }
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

// Dialogs that stay open until the test has seen `expected` of them open at
// once, as two runs' real dialogs would.
class GatheringDialogs final : public Dialogs {
  public:
    explicit GatheringDialogs(int expected) : expected_(expected) {}
    Result<bool> show(const std::string&, const std::string& text, const DialogButtons&) override {
        std::unique_lock lock(mutex_);
        texts.push_back(text);
        ++open_;
        cv_.notify_all();
        // Bounded only so that a broken pool fails instead of hanging.
        all_open = cv_.wait_for(lock, std::chrono::seconds(60), [&] { return open_ >= expected_; });
        ++closed_;
        cv_.notify_all();
        return false;
    }
    bool wait_all_closed() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(60), [&] { return closed_ >= expected_; });
    }
    std::vector<std::string> texts;
    bool all_open = true;

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int expected_;
    int open_ = 0;
    int closed_ = 0;
};

TEST(UpdateFlow, TwoMenuChecksOpenTwoOfferDialogsAtOnce) {
    GatheringDialogs dialogs(2);
    TaskPool pool;
    auto flow = std::make_shared<const UpdateFlow>(
        UpdateFlow{dialogs, [] { return CheckResult(offer_of("0.2.0")); }, install_unavailable,
                   [](std::chrono::seconds) {}, "0.1.0"});
    check_for_updates(pool, flow, true);
    check_for_updates(pool, flow, true);
    ASSERT_TRUE(dialogs.wait_all_closed());
    EXPECT_TRUE(dialogs.all_open);
    EXPECT_EQ(dialogs.texts.size(), 2u);
}

}  // namespace
}  // namespace tamri
