/*
 * Takes an accepted offer from download to a started installer and then ends the process. The
 * package is held in memory until its signature and version have been checked, and only then is it
 * handed on to be prepared in a temporary folder. Each step returns its error to the caller, so
 * the engine is stopped and the process exits only after the launch is known to have worked. Side
 * effects go through InstallPlatform, which supplies the client, folder, launcher and exit.
 */
#include "update/install.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "base/http_status.h"
#include "platform/portable/shell_log.h"
#include "update/installer_command.h"
#include "update/launch_result.h"
#include "update/package.h"
#include "update/signature.h"
#include "update/signed_version.h"

namespace tamri {
namespace {

// A view, not a copy: the string must stay alive and unchanged while the span is in use.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string status_text(const HttpResponse& response) {
    std::string text = std::to_string(response.status);
    std::string_view reason = standard_reason_phrase(response.status);
    // The server's own wording is used only for codes without a standard phrase; with neither, the
    // number stands alone.
    if (reason.empty()) reason = response.reason;
    if (!reason.empty()) text += " " + std::string(reason);
    return text;
}

// The package stays in the response body it arrived in.
Result<HttpResponse> download(const std::string& url, const UpdaterSettings& settings,
                              const InstallPlatform& platform, const DownloadWatch& watch) {
    // The same client settings as the check, without its size bound: the
    // package has no size limit.
    auto client = platform.make_http_client(HttpOptions{.extra_ca_file = settings.extra_ca_file,
                                                        .time_limit = kDownloadTimeLimit,
                                                        .on_progress = watch.on_progress,
                                                        .cancel = watch.cancel});
    if (!client) return std::unexpected(client.error());
    auto response = (*client)->get(
        url, {{"Accept", "application/octet-stream"}, {"User-Agent", updater_user_agent()}});
    if (!response) return std::unexpected(response.error());
    // Tested before the body error, so a refused request is reported by its status even if its
    // body also broke off.
    if (response->status < 200 || response->status > 299) {
        return fail("`Download request failed with status: " + status_text(*response) + "`");
    }
    if (response->body_error) return fail(*response->body_error);
    return response;
}

}  // namespace

Result<void> verify_update_package(std::string_view pubkey, std::string_view signature,
                                   std::string_view version,
                                   std::span<const std::uint8_t> package) {
    auto key = decode_public_key(pubkey);
    if (!key) return std::unexpected(key.error());
    auto sig = decode_signature(signature);
    if (!sig) return std::unexpected(sig.error());
    auto verified = verify_signature(*key, *sig, package);
    if (!verified) return verified;
    // The signature's comment is consulted only after verify_signature has accepted the package,
    // and this last check decides the result.
    return check_signed_version(sig->trusted_comment, version);
}

Result<void> install(const UpdateOffer& offer, const UpdaterSettings& settings,
                     const InstallContext& context, const InstallPlatform& platform,
                     const DownloadWatch& watch) {
    auto response = download(offer.download_url, settings, platform, watch);
    // Called before the response is examined, so a failed download also ends the progress display.
    if (watch.finished) watch.finished();
    // A cancel that raced the transfer's end still wins: nothing is written.
    if (watch.cancel && watch.cancel->cancelled()) return fail(kHttpCancelledText);
    // Examined after the cancel, so a cancelled transfer gives the cancelled text whatever error
    // the client returned.
    if (!response) return std::unexpected(response.error());
    // Points into the response body, so response has to live until the installer has been
    // prepared.
    auto package = bytes_of(response->body);

    auto verified = verify_update_package(settings.pubkey, offer.signature, offer.version, package);
    if (!verified) return verified;

    auto temp = platform.temp_folder();
    if (!temp) return std::unexpected(temp.error());
    auto installer =
        prepare_installer(package, *temp, {context.product_name, offer.version}, platform.random);
    if (!installer) return std::unexpected(installer.error());

    // Comes ahead of the launch, so the error returns below reach a program that has already been
    // through this step.
    platform.cleanup_before_exit();

    InstallerCommand command =
        installer_command(*installer, settings.windows.install_mode, context.launch_args,
                          settings.windows.installer_args, platform.system_root);
    auto code = platform.launcher.open(command.program, command.parameters);
    if (!code) return std::unexpected(code.error());
    // Getting a code back does not yet mean the installer started; the code itself still has to be
    // judged.
    auto started = check_launch_result(*code, platform.launcher);
    if (!started) return started;

    // The installer is about to replace the program: the engine must not
    // keep running from the old files.
    platform.stop_engine();
    log_event("update installer started, exit: 0");
    std::cout.flush();
    std::fflush(stdout);
    platform.exit_now(0);
    // Reached only if the platform's exit_now returns.
    return {};
}

void exit_process_now(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // Skips static destructors and atexit handlers and need not flush streams, which is why the
    // C++ and C output is flushed first.
    std::_Exit(code);
}

}  // namespace tamri
