/*
 * Runs an update check and carries an accepted offer through download and install. Both ways of
 * starting a run take the same gate first and leave it afterwards, so a click and the schedule
 * cannot overlap. Within a run, control goes from the check to the offer dialog and then to the
 * install step, which reports back through a DownloadWatch tied to the progress window. The
 * interactive flag decides whether failures and "no update" are shown, and whether a skipped
 * version is respected.
 */
#include "update/flow.h"

#include "platform/portable/shell_log.h"
#include "update/download_progress.h"
#include "update/release_notes.h"

namespace tamri {

std::string latest_version_text(std::string_view version) {
    return "You have the latest version (" + std::string(version) + ").";
}

std::string offer_text(std::string_view version, std::string_view current_version) {
    return "Lumeno AI " + std::string(version) + " is available (you have " +
           std::string(current_version) +
           ").\n\nInstall it now? Lumeno AI will restart; running tasks continue after the "
           "restart.";
}

std::string check_failed_text(std::string_view error) {
    return "Could not check for updates: " + std::string(error);
}

std::string install_failed_text(std::string_view error) {
    return "The update could not be installed: " + std::string(error);
}

Result<void> install_unavailable(const UpdateOffer&, const DownloadWatch&) {
    return fail("installing updates is not available in this build yet");
}

void show_update_message(Dialogs& dialogs, const std::string& text) {
    ignore(dialogs.show(std::string(kUpdateDialogTitle), text, DialogButtons{}));
}

void run_update_check(const UpdateFlow& flow, bool interactive) {
    const char* kind = interactive ? "update check (asked for)" : "update check";
    CheckResult outcome = flow.check();
    if (!outcome) {
        log_event(std::string(kind) + ": failed: " + outcome.error().text);
        if (interactive) show_update_message(flow.dialogs, check_failed_text(outcome.error().text));
        return;
    }
    // Two layers: the Result holds an answer, and an empty optional inside it means there is
    // nothing newer.
    if (!*outcome) {
        log_event(std::string(kind) + ": no newer version");
        if (interactive) show_update_message(flow.dialogs, latest_version_text(flow.app_version));
        return;
    }
    // Refers into outcome, which therefore has to stay untouched until the run ends.
    const UpdateOffer& offer = **outcome;
    log_event(std::string(kind) + ": version " + offer.version + " offered");
    // Only the exact version text is muted: with 1.4.0 skipped, 1.4.1 is still offered. The offer
    // has been logged by now even when the run stays quiet.
    if (!interactive && flow.skipped.read() == offer.version) return;
    OfferDialog dialog{
        .title = std::string(kUpdateDialogTitle),
        .text = offer_text(offer.version, offer.current_version),
        .buttons = DialogButtons{std::string(kInstallButton), std::string(kLaterButton)},
        .details_label = std::string(kReleaseNotesLabel),
        .details = offer.notes ? release_notes_for_display(*offer.notes) : std::nullopt,
        .check_box = interactive ? std::nullopt : std::optional(std::string(kSkipVersionCheckBox)),
    };
    Result<OfferAnswer> answer = flow.dialogs.offer(dialog);
    // A dialog that could not be shown counts as declined.
    if (!answer) return;
    if (!answer->accepted) {
        log_event("update to " + offer.version + " declined" +
                  (answer->checked ? ", skipped" : ""));
        // Kept as a best effort: a skip that cannot be written only means
        // the offer comes again.
        if (answer->checked) ignore(flow.skipped.save(offer.version));
        return;
    }
    // Done before the install, so that background checks offer this version again if the install
    // fails or is cancelled.
    ignore(flow.skipped.clear());
    auto cancel = std::make_shared<CancelSignal>();
    std::shared_ptr<ProgressExchange> window;
    if (flow.progress) {
        window = std::make_shared<ProgressExchange>([cancel] { cancel->cancel(); });
        flow.progress->open(std::string(kUpdateDialogTitle), downloading_text(offer.version),
                            std::string(kCancelButton), window);
    }
    DownloadWatch watch{
        .on_progress =
            [&window](std::uint64_t received, std::optional<std::uint64_t> total) {
                if (window) window->publish(download_progress(received, total));
            },
        .cancel = cancel,
        .finished =
            [&window] {
                // The install calls this when the transfer ends, and the run closes the window
                // again after the install returns, so close_and_wait has to bear a second call.
                if (window) window->close_and_wait();
            },
    };
    // The watch's callbacks capture window by reference, so the install step must not keep them
    // for use after it returns.
    Result<void> installed = flow.install(offer, watch);
    // An install that failed before its download had begun.
    if (window) window->close_and_wait();
    // Cancelled by the user: the program goes on as before, without a word.
    if (cancel->cancelled()) {
        log_event("update to " + offer.version + " cancelled");
        return;
    }
    // Comes after the cancel test, because a cancelled install also returns an error and would
    // otherwise be shown as a failure.
    if (!installed) log_event("error: update to " + offer.version + ": " + installed.error().text);
    if (!installed) show_update_message(flow.dialogs, install_failed_text(installed.error().text));
}

void run_periodic_update_checks(const UpdateFlow& flow) {
    flow.sleep(kFirstCheckDelay);
    while (true) {
        // A round refused here is not retried soon; it waits the full interval like the others.
        if (flow.gate->try_enter()) {
            run_update_check(flow, false);
            flow.gate->leave();
        }
        // Counted from the end of a run, so an open offer postpones the next.
        flow.sleep(kCheckInterval);
    }
}

void check_for_updates(TaskPool& pool, std::shared_ptr<const UpdateFlow> flow, bool interactive) {
    // One run at a time: the run under way answers for this request.
    if (!flow->gate->try_enter()) return;
    // The gate was taken on the caller's thread, so requests made before the worker starts are
    // dropped too. The worker gives it back, which an atomic flag allows and a mutex, bound to its
    // locking thread, would not.
    pool.start([flow = std::move(flow), interactive] {
        run_update_check(*flow, interactive);
        flow->gate->leave();
    });
}

void periodic_update_check(TaskPool& pool, std::shared_ptr<const UpdateFlow> flow) {
    // The schedule never returns, so it occupies one worker of the pool for good.
    pool.start([flow = std::move(flow)] { run_periodic_update_checks(*flow); });
}

}  // namespace tamri
