// Installing an offered update: download, verify, write the installer to a
// new temporary folder and start it; the process then ends at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/updater_settings.h"
#include "platform/launcher.h"
#include "platform/random.h"
#include "update/check.h"
#include "update/download_watch.h"
#include "update/update_offer.h"

namespace tamri {

// The package download ends within a minute plus a second for every 16 KiB
// announced (or, without a length, received): a line slower than that on
// average is given up, and a server that drips a byte now and then, which
// the client's stall watch lets through, cannot hold the run for ever. Two
// hours at most, whatever length the server announces: enough for a package
// of several hundred megabytes on a line of a few hundred kilobits a second,
// while a server announcing terabytes does not give itself days.
inline constexpr HttpTimeLimit kDownloadTimeLimit{
    .base = std::chrono::seconds(60),
    .bytes_per_extra_second = 16 * 1024,
    .most = std::chrono::hours(2),
};

// The platform pieces an install uses.
struct InstallPlatform {
    HttpClientFactory make_http_client;  // a fresh client for the download
    Launcher& launcher;
    RandomSource& random;
    std::function<Result<std::filesystem::path>()> temp_folder;  // the user's temporary folder
    std::optional<std::string> system_root;                      // SYSTEMROOT, when set
    std::function<void()> cleanup_before_exit;  // the shell's clean-up before an abrupt end
    std::function<void()> stop_engine;          // runs once the installer has started
    std::function<void(int)> exit_now;          // ends the process; see exit_process_now
};

// What the build fixes for an install.
struct InstallContext {
    std::string product_name;              // names the temporary folder and file
    std::vector<std::string> launch_args;  // the shell's own arguments after the program path
};

// Decodes the key and signature texts, checks the signature over `package`
// where it lies, then the version it was signed for.
Result<void> verify_update_package(std::string_view pubkey, std::string_view signature,
                                   std::string_view version, std::span<const std::uint8_t> package);

// The whole install. Once the installer has started it runs stop_engine,
// flushes standard output and calls exit_now(0), so it comes back only with
// the error text to show after "The update could not be installed: " (or
// when exit_now returns, as fakes do). A download cancelled through `watch`
// ends it with kHttpCancelledText before anything is written.
Result<void> install(const UpdateOffer& offer, const UpdaterSettings& settings,
                     const InstallContext& context, const InstallPlatform& platform,
                     const DownloadWatch& watch = {});

// Flushes the standard streams and ends the process at once: no exit
// handlers, no destructors, no event loop.
[[noreturn]] void exit_process_now(int code);

}  // namespace tamri
