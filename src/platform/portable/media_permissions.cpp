/*
 * Turns the user's answers about microphone and camera into decisions, and queues the requests
 * that still need one. A request joins the queue, whatever the stored answers already decide is
 * settled, and the first one left is put to the user if the window is shown and no dialog is open.
 * An answer updates the stored kinds, settles its own request and runs the same two steps over the
 * rest. Allowed kinds go to the file as well as memory, refused ones to memory only.
 */
#include "platform/portable/media_permissions.h"

#include <utility>

#include "base/utf8_path.h"
#include "config/identity.h"
#include "platform/portable/small_file.h"

namespace tamri {
namespace {

constexpr std::string_view kFormat = "1";
// "1 microphone camera\n" and a little slack; anything longer is not ours.
constexpr std::size_t kMaxFileBytes = 64;

std::string_view reason_words(MediaReason reason) {
    switch (reason) {
        case MediaReason::asked:
            return "asked";
        case MediaReason::remembered:
            return "remembered";
        case MediaReason::remembered_for_run:
            return "remembered for this run";
        case MediaReason::not_engine_origin:
            return "not the engine's page";
        case MediaReason::page_left:
            return "the page left";
        case MediaReason::quitting:
            return "quitting";
    }
    return "";
}

}  // namespace

std::string media_kinds_words(MediaKinds kinds) {
    if (kinds == MediaKinds::both()) return "microphone and camera";
    if (kinds.has_microphone()) return "microphone";
    if (kinds.has_camera()) return "camera";
    return "";
}

std::string media_question(MediaKinds kinds) {
    return std::string(identity::kProductName) + " wants to use your " + media_kinds_words(kinds) +
           ".";
}

std::string media_log_line(MediaKinds kinds, bool allowed, MediaReason reason) {
    return "media: " + media_kinds_words(kinds) + (allowed ? " allowed (" : " refused (") +
           std::string(reason_words(reason)) + ")";
}

// The text "1 camera" gives camera, and "1" alone is valid and gives no kinds. "12" starts with
// the version but fails in the loop, since a space must follow it.
std::optional<MediaKinds> parse_media_permissions(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (!text.starts_with(kFormat)) return std::nullopt;
    text.remove_prefix(kFormat.size());
    MediaKinds kinds;
    while (!text.empty()) {
        if (text.front() != ' ') return std::nullopt;
        text.remove_prefix(1);
        // For the last word find() returns npos, so substr() takes all that is left.
        const std::string_view word = text.substr(0, text.find(' '));
        text.remove_prefix(word.size());
        const MediaKinds kind = word == "microphone" ? MediaKinds::microphone()
                                : word == "camera"   ? MediaKinds::camera()
                                                     : MediaKinds();
        // An unknown word (or an empty one, of two spaces) or a kind twice:
        // not a file this version wrote.
        if (kind.empty() || kinds.overlaps(kind)) return std::nullopt;
        kinds = kinds | kind;
    }
    return kinds;
}

std::string format_media_permissions(MediaKinds allowed) {
    std::string text(kFormat);
    if (allowed.has_microphone()) text += " microphone";
    if (allowed.has_camera()) text += " camera";
    return text + "\n";
}

MediaPermissions::MediaPermissions(std::optional<std::string> data_dir)
    : data_dir_(std::move(data_dir)) {
    if (!data_dir_) return;
    const std::optional<std::string> text = read_small_file(
        utf8_path(*data_dir_) / utf8_path(kMediaPermissionsFileName), kMaxFileBytes);
    if (!text) return;
    // A file that does not parse counts as nothing allowed, so the user is asked again.
    allowed_ = parse_media_permissions(*text).value_or(MediaKinds());
}

MediaDecision MediaPermissions::decide(MediaKinds asked) const {
    // A refusal outweighs what is allowed: with the microphone allowed and the camera refused, a
    // request for both is denied whole, without a dialog.
    if (refused_.overlaps(asked)) return MediaDecision::deny;
    // Every set covers the empty one, so without the first test a request for no kinds would be
    // allowed.
    if (!asked.empty() && allowed_.covers(asked)) return MediaDecision::allow;
    return MediaDecision::ask;
}

Result<void> MediaPermissions::allow(MediaKinds kinds) {
    allowed_ = allowed_ | kinds;
    // A kind is never in both sets; left in the refused one, it would still be denied by decide().
    refused_ = refused_.without(kinds);
    if (!data_dir_) return {};
    return replace_file(utf8_path(*data_dir_) / utf8_path(kMediaPermissionsFileName),
                        format_media_permissions(allowed_));
}

void MediaPermissions::refuse(MediaKinds kinds) {
    // Not kept: the next start asks again, so the user can change their mind.
    refused_ = refused_ | kinds;
}

MediaPrompts::Steps MediaPrompts::request(Id id, MediaKinds kinds, bool window_shown) {
    Steps steps;
    // Nothing to ask about: a web view never sends this, and no dialog
    // should read "wants to use your .".
    if (kinds.empty()) {
        steps.settle.push_back({id, false});
        return steps;
    }
    waiting_.push_back({id, kinds});
    // Settling comes before asking, so a request whose answer is known opens no dialog and
    // ask_next() finds an undecided one in front.
    settle_known(steps);
    ask_next(steps, window_shown);
    return steps;
}

MediaPrompts::Steps MediaPrompts::window_shown() {
    Steps steps;
    ask_next(steps, true);
    return steps;
}

MediaPrompts::Steps MediaPrompts::answer(bool allowed, bool window_shown) {
    Steps steps;
    // An answer that arrives after refuse_waiting() has closed the dialog changes nothing.
    if (!dialog_open_ || waiting_.empty()) return steps;
    dialog_open_ = false;
    const Waiting asked = waiting_.front();
    waiting_.pop_front();
    // Taken before the stored sets change, and limited to what the dialog asked. If the microphone
    // was already allowed and both were requested, "Don't allow" refuses the camera alone and the
    // microphone stays allowed.
    const MediaKinds answered = permissions_.undecided(asked.kinds);
    if (allowed) {
        if (Result<void> kept = permissions_.allow(answered); !kept)
            steps.log.push_back("media: the answer holds for this run only: " + kept.error().text);
    } else {
        permissions_.refuse(answered);
    }
    steps.settle.push_back({asked.id, allowed});
    steps.log.push_back(media_log_line(asked.kinds, allowed, MediaReason::asked));
    // One answer can settle several requests: after the microphone is allowed, others waiting for
    // just the microphone are granted here, while one for both stays and is then asked about the
    // camera.
    settle_known(steps);
    ask_next(steps, window_shown);
    return steps;
}

MediaPrompts::Steps MediaPrompts::refuse_waiting(MediaReason reason) {
    Steps steps;
    // Clearing the flag also lets the next request open a dialog; the step is set only if one was
    // open.
    steps.close_dialog = std::exchange(dialog_open_, false);
    for (const Waiting& w : waiting_) {
        steps.settle.push_back({w.id, false});
        steps.log.push_back(media_log_line(w.kinds, false, reason));
    }
    waiting_.clear();
    return steps;
}

void MediaPrompts::settle_known(Steps& steps) {
    // The one being asked stays until its answer.
    auto it = waiting_.begin() + (dialog_open_ ? 1 : 0);
    while (it != waiting_.end()) {
        const MediaDecision decision = permissions_.decide(it->kinds);
        if (decision == MediaDecision::ask) {
            ++it;
            continue;
        }
        const bool allow = decision == MediaDecision::allow;
        steps.settle.push_back({it->id, allow});
        steps.log.push_back(media_log_line(
            it->kinds, allow, allow ? MediaReason::remembered : MediaReason::remembered_for_run));
        // erase() returns the element after the removed one, so the loop must not advance here.
        it = waiting_.erase(it);
    }
}

void MediaPrompts::ask_next(Steps& steps, bool window_shown) {
    if (dialog_open_ || !window_shown || waiting_.empty()) return;
    dialog_open_ = true;
    // The request stays at the front until answer() or refuse_waiting() removes it. Its undecided
    // kinds are not empty, because settle_known() leaves only requests with no refused kind and at
    // least one not yet allowed.
    steps.ask = permissions_.undecided(waiting_.front().kinds);
}

}  // namespace tamri
