// When the shell looks for updates and how it talks to the user about them.
// Runs execute on a task pool; their dialogs and sleeps block only the run's
// own worker, never the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/task_pool.h"
#include "platform/dialogs.h"
#include "platform/progress_dialog.h"
#include "update/check.h"
#include "update/skipped_version.h"
#include "update/download_watch.h"
#include "update/update_offer.h"

namespace tamri {

inline constexpr std::string_view kUpdateDialogTitle = "Lumeno AI update";
inline constexpr std::string_view kInstallButton = "Install and restart";
inline constexpr std::string_view kLaterButton = "Later";
inline constexpr std::string_view kReleaseNotesLabel = "Release notes";
inline constexpr std::string_view kSkipVersionCheckBox = "Don't remind me about this version";

inline constexpr std::chrono::seconds kFirstCheckDelay{60};
inline constexpr std::chrono::seconds kCheckInterval{21600};

// The message texts, with their values filled in.
std::string latest_version_text(std::string_view version);
std::string offer_text(std::string_view version, std::string_view current_version);
std::string check_failed_text(std::string_view error);
std::string install_failed_text(std::string_view error);

// Lets one run through at a time, whoever starts it (the menu or the
// schedule): three hundred clicks while a check or its dialog is open must
// not start three hundred checks and dialogs.
class UpdateRunGate {
  public:
    // True when no run was under way: the caller's run holds the gate until leave().
    bool try_enter() { return !busy_.exchange(true, std::memory_order_acq_rel); }
    void leave() { busy_.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> busy_{false};
};

// What a run needs; shared by the runs that are under way.
struct UpdateFlow {
    Dialogs& dialogs;
    std::function<CheckResult()> check;
    // Downloads, verifies and starts the installer; the process ends inside
    // it when the installer runs, so it comes back only with an error. The
    // download reports to, and is cancelled through, the watch.
    std::function<Result<void>(const UpdateOffer&, const DownloadWatch&)> install;
    std::function<void(std::chrono::seconds)> sleep;
    std::string app_version;  // SemVer text of this program
    // The version background checks keep quiet about.
    SkippedVersion skipped{std::nullopt};
    // Shows the download's progress with a Cancel button; none: no window.
    ProgressDialogs* progress = nullptr;
    std::shared_ptr<UpdateRunGate> gate = std::make_shared<UpdateRunGate>();
};

// The install step of a build that cannot install updates yet: always fails.
Result<void> install_unavailable(const UpdateOffer& offer, const DownloadWatch& watch);

// Shows a message dialog and waits until it is closed; a dialog that fails
// to show is ignored.
void show_update_message(Dialogs& dialogs, const std::string& text);

// One run, blocking the calling (worker) thread until every dialog it opened
// is closed. `interactive` runs report every outcome; background runs speak
// only to offer an update (or to report its failed install), and not even
// that for the version the user declined with "don't remind me", which only
// their offers ask about. Accepting an offer forgets the skipped version.
// While an accepted update downloads, its progress window is open; a
// download the user cancels there ends the run without another word.
void run_update_check(const UpdateFlow& flow, bool interactive);

// The schedule, blocking for ever: wait 60 s, run, wait 6 h after the run
// has ended, run, and so on. A round that comes while a menu run is under
// way is left out: that run is the check.
[[noreturn]] void run_periodic_update_checks(const UpdateFlow& flow);

// Start a run / the schedule on `pool` and return at once. Each run keeps
// `flow` alive until it ends. A run asked for while another is under way
// (its check, its dialogs, its install) is dropped.
void check_for_updates(TaskPool& pool, std::shared_ptr<const UpdateFlow> flow, bool interactive);
void periodic_update_check(TaskPool& pool, std::shared_ptr<const UpdateFlow> flow);

}  // namespace tamri
