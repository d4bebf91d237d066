/*
 * Drives the update flow with fake dialogs, checks, installs and sleeps, and compares the log they
 * write with the expected sequence of events. An UpdateFlow takes these parts in a fixed order,
 * optionally followed by the skipped version and the progress windows. The fakes of a test share
 * one log, so its order shows how the steps follow each other across them. Most tests make their
 * runs on the test's own thread. The last two start runs on a TaskPool and hold dialogs open, so
 * that the overlap of runs is set by the test and not by timing.
 */
#include "update/flow.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "fakes/scratch_folder.h"

namespace tamri {
namespace {

// Records every dialog in a shared event log and answers as scripted.
class ScriptedDialogs final : public Dialogs {
  public:
    // Keeps a reference, so the log must outlive the dialogs. The check and install functions
    // write to the same log.
    explicit ScriptedDialogs(std::vector<std::string>& log) : log_(log) {}
    Result<bool> show(const std::string& title, const std::string& text,
                      const DialogButtons& buttons) override {
        // An empty accept label marks a plain message with a single button, logged as "[OK]";
        // otherwise both labels are logged, as in "[Install and restart|Later]".
        std::string buttons_text =
            buttons.accept.empty() ? "[OK]" : "[" + buttons.accept + "|" + buttons.decline + "]";
        log_.push_back("dialog " + title + " " + buttons_text + " " + text);
        // Fails only after logging, so a dialog that could not be shown still leaves its entry.
        if (fail_to_show) return fail("no display");
        return accept;
    }
    // Offers are logged as messages are, with their details and check box.
    Result<OfferAnswer> offer(const OfferDialog& dialog) override {
        std::string entry = "dialog " + dialog.title + " [" + dialog.buttons.accept + "|" +
                            dialog.buttons.decline + "] " + dialog.text;
        // Details and check box are added only when set, so an entry without them proves that the
        // flow passed neither.
        if (dialog.details) entry += " <" + dialog.details_label + ": " + *dialog.details + ">";
        if (dialog.check_box) entry += " <" + *dialog.check_box + ">";
        log_.push_back(entry);
        if (fail_to_show) return fail("no display");
        // The tick is returned whether or not the dialog had a box; the scripts set it only for
        // background offers, which have one.
        return OfferAnswer{accept, check};
    }
    bool accept = false;
    bool check = false;  // the user ticks the check box, where there is one
    bool fail_to_show = false;

  private:
    std::vector<std::string>& log_;
};

// Leaves notes, date, signature and manifest at their defaults, so the offer dialog has no details
// unless a test sets the notes.
UpdateOffer offer_of(std::string version) {
    UpdateOffer offer;
    offer.version = std::move(version);
    offer.current_version = "0.1.0";
    offer.download_url = "https://dl.example/p.exe";
    return offer;
}

// Spells out the entry ScriptedDialogs logs for an offer without details or check box, so a change
// of wording in the flow shows up here.
std::string offer_dialog(std::string_view version) {
    return "dialog Lumeno AI update [Install and restart|Later] Lumeno AI " + std::string(version) +
           " is available (you have 0.1.0).\n\nInstall it now? Lumeno AI will restart; running "
           "tasks continue after the restart.";
}
// Must stay above kBackgroundOffer, which is built from it: constants of one file are initialised
// in the order of their definition.
const std::string kOfferDialog = offer_dialog("0.2.0");
// Background offers carry the check box.
const std::string kBackgroundOffer = kOfferDialog + " <Don't remind me about this version>";

TEST(UpdateFlow, ShowsExactlyWhatEachOutcomeCallsFor) {
    // Cases that ask the user nothing use "none", which the dialogs treat like a decline.
    enum class Answer { none, accept, decline, fail_to_show };
    struct Case {
        const char* name;
        // One of three things: an error, an empty optional for no newer release, or an offer.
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
    // A check that fails or finds nothing is told only to a user who asked from the menu. A failed
    // install is told in both modes, since the user accepted the offer and expects a result.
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
         {"check", kBackgroundOffer}},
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
         {"check", kBackgroundOffer, "install 0.2.0", install_failed}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        ScriptedDialogs dialogs(log);
        dialogs.accept = c.answer == Answer::accept;
        // The dialog then returns an error instead of an answer, and the flow must neither install
        // nor show a further message.
        dialogs.fail_to_show = c.answer == Answer::fail_to_show;
        // The install step always fails, so each accepted offer ends with the error dialog; the
        // sleep step does nothing.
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
    // The check writes no entry here, so the offer is entry 0 and the message entry 1. The size is
    // asserted first because entry 1 is read next.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(
        log[1],
        "dialog Lumeno AI update [OK] The update could not be installed: installing updates is "
        "not available in this build yet");
}

TEST(UpdateFlow, OffersShowTheReleaseNotesCleanedAsDetails) {
    struct Case {
        const char* name;
        std::optional<std::string> notes;
        std::string shown;
    };
    // Cleaning turns "\r\n" into "\n" and drops the escape character, but keeps "<b>" as plain
    // text. Notes that hold only white space count as no notes, so the dialog shows no details at
    // all.
    const Case cases[] = {
        {"no notes", std::nullopt, kOfferDialog},
        {"notes", "Faster start.\r\n\x1b<b>Fewer</b> crashes.",
         kOfferDialog + " <Release notes: Faster start.\n<b>Fewer</b> crashes.>"},
        {"notes of white space", " \n", kOfferDialog},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        ScriptedDialogs dialogs(log);
        UpdateOffer offer = offer_of("0.2.0");
        offer.notes = c.notes;
        UpdateFlow flow{dialogs, [&] { return CheckResult(offer); }, install_unavailable,
                        [](std::chrono::seconds) {}, "0.1.0"};
        // Run as from the menu, so the expected entries carry no check box.
        run_update_check(flow, true);
        EXPECT_EQ(log, (std::vector<std::string>{c.shown})) << c.name;
    }
}

TEST(UpdateFlow, ADeclinedVersionWithTheBoxTickedIsSkippedByBackgroundChecksOnly) {
    testing::ScratchFolder folder;
    const std::filesystem::path file = folder / "data" / "skipped-version";
    enum class Answer { decline, decline_ticked, accept, accept_ticked, fail_to_show };
    // Steps run in order on the same file: the version one step leaves behind is the starting
    // state of the next. Moving or removing a step changes what later ones should see.
    struct Step {
        const char* name;
        bool interactive;
        const char* offered;
        Answer answer;
        std::vector<std::string> log;  // after the check
        std::optional<std::string> skipped;  // the file's version afterwards
    };
    const std::string background_03 = offer_dialog("0.3.0") + " <Don't remind me about this version>";
    const std::string install_failed = "dialog Lumeno AI update [OK] The update could not be installed: no";
    // The third step stores 0.2.0, which silences the fourth. A plain decline of 0.3.0 leaves
    // 0.2.0 stored, and the menu ignores the skip but does not remove it on a decline. Accepting
    // clears the file, even in the last step, where the accepted version is 0.3.0 and the stored
    // one 0.2.0. The check itself is not logged, so a silent run has an empty log.
    const Step steps[] = {
        {"declined, box left alone", false, "0.2.0", Answer::decline, {kBackgroundOffer}, std::nullopt},
        {"a dialog that failed to show", false, "0.2.0", Answer::fail_to_show, {kBackgroundOffer},
         std::nullopt},
        {"declined, box ticked", false, "0.2.0", Answer::decline_ticked, {kBackgroundOffer}, "0.2.0"},
        {"the next background check is silent", false, "0.2.0", Answer::decline, {}, "0.2.0"},
        {"a newer release is offered", false, "0.3.0", Answer::decline, {background_03}, "0.2.0"},
        {"the menu offers the skipped one, without the box", true, "0.2.0", Answer::decline,
         {kOfferDialog}, "0.2.0"},
        {"and declining it there keeps the skip", false, "0.2.0", Answer::decline, {}, "0.2.0"},
        {"accepting from the menu clears the skip", true, "0.2.0", Answer::accept,
         {kOfferDialog, "install 0.2.0", install_failed}, std::nullopt},
        {"so the background offers it again", false, "0.2.0", Answer::decline_ticked,
         {kBackgroundOffer}, "0.2.0"},
        {"a ticked box on an accepted offer skips nothing", false, "0.3.0", Answer::accept_ticked,
         {background_03, "install 0.3.0", install_failed}, std::nullopt},
    };
    for (const Step& step : steps) {
        std::vector<std::string> log;
        ScriptedDialogs dialogs(log);
        dialogs.accept = step.answer == Answer::accept || step.answer == Answer::accept_ticked;
        dialogs.check = step.answer == Answer::decline_ticked || step.answer == Answer::accept_ticked;
        dialogs.fail_to_show = step.answer == Answer::fail_to_show;
        // Flow and dialogs are made anew for each step, so only the file can carry the skip from
        // one step to the next.
        UpdateFlow flow{dialogs,
                        [&] { return CheckResult(offer_of(step.offered)); },
                        [&](const UpdateOffer& offer, const DownloadWatch&) -> Result<void> {
                            log.push_back("install " + offer.version);
                            return fail("no");
                        },
                        [](std::chrono::seconds) {},
                        "0.1.0",
                        SkippedVersion(file)};
        run_update_check(flow, step.interactive);
        EXPECT_EQ(log, step.log) << step.name;
        // Read through a separate SkippedVersion, so this sees what was stored in the file and not
        // what the flow's own object remembers.
        EXPECT_EQ(SkippedVersion(file).read(), step.skipped) << step.name;
    }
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
        // The exchange is stored before the waker is set, because serve() reads it. The waker
        // holds a bare pointer to this object, which must therefore outlive the use of the
        // exchange.
        exchange_->set_waker([this] { serve(); });
    }
    // The user presses Cancel once this detail shows.
    std::string cancel_at;

  private:
    // Runs on a wake from the exchange and takes what is pending. A request to close is handled
    // first and ends the call, so a state that comes with it is not logged.
    void serve() {
        auto view = exchange_->take();
        if (view.close_requested) {
            log_.push_back("progress closed");
            // False reports a window closed on the flow's request; true, further down, reports
            // that the user cancelled.
            exchange_->window_closed(false);
            return;
        }
        if (!view.state) return;
        log_.push_back("shows " + view.state->detail);
        // With an empty cancel_at nothing matches, as the details shown in these cases are not
        // empty, and the download runs to its end.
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
    // Sizes count 1000 bytes to the kB, so 1000 of 2000 bytes shows as "1.0 kB of 2.0 kB". After a
    // cancel neither "progress closed" nor an error dialog may follow, although the install
    // returns a failure: the user has closed the window and knows why. In the last case the
    // install never reports the download as finished, yet the window must close before the error
    // shows.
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
                // The window answers inside on_progress, on this same thread, so a cancel at 1000
                // bytes is already visible here and the part at 2000 is never reported.
                if (watch.cancel->cancelled()) {
                    log.push_back("transfer stopped");
                    watch.finished();
                    return fail(kHttpCancelledText);
                }
            }
            // Called before verifying, which is why "progress closed" comes ahead of "verify" in
            // the expected log.
            watch.finished();
            log.push_back("verify");
            return fail("The signature verification failed");
        };
        // The skipped version has no file here; it is passed only because the progress windows
        // come after it.
        UpdateFlow flow{dialogs, [] { return CheckResult(offer_of("0.2.0")); },
                        install, [](std::chrono::seconds) {},
                        "0.1.0", SkippedVersion(std::nullopt), &windows};
        run_update_check(flow, true);
        EXPECT_EQ(log, c.log) << c.name;
    }
}

// Thrown by the fake sleeps to leave the periodic checks, as these tests have no other way to end
// them.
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
                        // Only logs the wait and returns, so the hours pass at once.
                        log.push_back("sleep " + std::to_string(s.count()));
                        // The entry is written before the throw, so the log ends with the fourth
                        // sleep: one before the first run and one after each of the three runs.
                        if (++sleeps == 4) throw ScheduleEnd{};
                    },
                    "0.1.0"};
    EXPECT_THROW(run_periodic_update_checks(flow), ScheduleEnd);
    // The offer stands between the second check and the next sleep, so the six hours (21600
    // seconds) start when the run is over and not when it begins. The check box in the entry shows
    // that scheduled runs are background runs.
    EXPECT_EQ(log, (std::vector<std::string>{"sleep 60", "check", "sleep 21600", "check",
                                             kBackgroundOffer, "sleep 21600", "check",
                                             "sleep 21600"}));
}

// Dialogs that stay open until the test lets them close, as a user who has
// not answered yet; each answers "Later". Every wait is bounded so that a
// broken gate fails the test instead of hanging it.
class HeldDialogs final : public Dialogs {
  public:
    // Logs through a function because dialogs open on worker threads; the tests pass one that
    // writes to a SharedLog.
    explicit HeldDialogs(std::function<void(const std::string&)> log) : log_(std::move(log)) {}
    Result<bool> show(const std::string&, const std::string& text, const DialogButtons&) override {
        // Logged before the count goes up, so once wait_opened() returns true the entry is already
        // there. It is also outside the lock, so the log's own lock is never taken under this one.
        log_(text);
        std::unique_lock lock(mutex_);
        ++opened_;
        changed_.notify_all();
        // Waits for a permit from close(). Permits are counted, so one given before the dialog
        // opens is not lost.
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return closable_ > closed_; });
        // Uses up one permit. With two dialogs open and close(1), the first to wake makes the
        // counts equal again and the other keeps waiting.
        ++closed_;
        changed_.notify_all();
        return false;
    }
    Result<OfferAnswer> offer(const OfferDialog& dialog) override {
        // Passes on only title, text and buttons, so menu and background offers give the same
        // entry. The default answer stands for "Later".
        ignore(show(dialog.title, dialog.text, dialog.buttons));
        return OfferAnswer{};
    }
    // Counts the dialogs opened since the start, not those open now: a test waits for 2 to see the
    // second one even after the first has closed. False means that a minute passed without it.
    bool wait_opened(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return opened_ >= n; });
    }
    // Lets n more dialogs close, whether they are open already or still to come.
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
    // Guards the three counters below; log_ is called without it.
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
        // Returns a copy, so the caller can compare it without holding the lock.
        std::lock_guard lock(mutex_);
        return entries_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

// Until every worker of `pool` is idle again: the runs have ended.
bool wait_idle(const TaskPool& pool) {
    // Polls 6000 times with 10 ms between, so it gives up after about a minute and returns false.
    for (int i = 0; i < 6000; ++i) {
        if (pool.idle_count() == pool.worker_count()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(UpdateFlow, MenuRequestsWhileARunIsUnderWayAreDropped) {
    // The log and the dialogs are declared before the pool, so the pool is destroyed first, while
    // what its runs refer to still exists.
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
    // The first run is known to be waiting in its dialog, so all 300 requests arrive while it is
    // under way.
    for (int i = 0; i < 300; ++i) check_for_updates(pool, flow, true);
    // Lets exactly one dialog close. Had a request been queued instead of dropped, its own dialog
    // would now open and hold a worker.
    dialogs.close(1);
    ASSERT_TRUE(wait_idle(pool));
    EXPECT_EQ(dialogs.opened(), 1);

    // Once the run has ended, the next request is a run of its own.
    check_for_updates(pool, flow, true);
    // The count goes on from the first run, so this waits for the second dialog overall.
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
    // Declared empty first because the sleep function below captures it by reference and uses it
    // to start a menu run.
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
                       // The first sleep only logs. The second starts a menu run and returns once
                       // its offer is open, so the round that follows finds a run under way and is
                       // skipped. The third lets that offer close, and the fourth ends the
                       // schedule.
                       switch (++sleeps) {
                           case 2:
                               // A menu run whose offer is still open when the next round is due.
                               check_for_updates(pool, flow, true);
                               if (!dialogs.wait_opened(2)) throw ScheduleEnd{};
                               break;
                           case 3:
                               dialogs.close(2);  // the menu's offer, then the next round's
                               // The menu run must be over before this sleep returns, or the next
                               // round would be skipped as well.
                               if (!wait_idle(pool)) throw ScheduleEnd{};
                               break;
                           case 4:
                               throw ScheduleEnd{};
                       }
                   },
                   "0.1.0"});
    // The exception is caught inside the thread, because one that leaves a thread's function ends
    // the whole program.
    std::thread schedule([&] {
        try {
            run_periodic_update_checks(*flow);
        } catch (const ScheduleEnd&) {
        }
    });
    // The background run's offer is open: a click then starts nothing.
    ASSERT_TRUE(dialogs.wait_opened(1));
    // Must be dropped: if it started a run, the log would show a further check.
    check_for_updates(pool, flow, true);
    dialogs.close(1);
    schedule.join();
    ASSERT_TRUE(wait_idle(pool));

    const std::string offer = "dialog " + offer_text("0.2.0", "0.1.0");
    // Three checks for four sleeps. The second check belongs to the menu run, and the sleep after
    // its offer comes from the skipped round, which adds no check of its own. The offer that
    // closes before the last sleep is the next round's.
    EXPECT_EQ(log.entries(),
              (std::vector<std::string>{"sleep 60", "check", offer, "sleep 21600", "check", offer,
                                        "sleep 21600", "check", offer, "sleep 21600"}));
}

}  // namespace
}  // namespace tamri
