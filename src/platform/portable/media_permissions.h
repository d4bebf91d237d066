// Microphone and camera for the engine's page. The user is asked once in a
// dialog of ours; "Allow" is kept in a small file of the data folder, "Don't
// allow" only until the program ends, so the next start asks again. Requests
// of any other origin, and every other kind of device, never get here: the
// platform refuses them without a dialog.
//
// MediaPrompts orders the asking: one dialog at a time, none while the window
// is hidden, and every request still waiting when the page goes or the
// program quits is refused. The platform holds the web view's request objects
// under ids of its own and does what the steps say.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tamri {

inline constexpr const char* kMediaPermissionsFileName = "media-permissions";
inline constexpr std::string_view kMediaAllowButton = "Allow";
inline constexpr std::string_view kMediaDontAllowButton = "Don't allow";

// The devices one request asks for: microphone, camera or both.
class MediaKinds {
  public:
    static constexpr MediaKinds microphone() { return MediaKinds(kMicrophone); }
    static constexpr MediaKinds camera() { return MediaKinds(kCamera); }
    static constexpr MediaKinds both() { return MediaKinds(kMicrophone | kCamera); }
    static constexpr MediaKinds of(bool audio, bool video) {
        return MediaKinds((audio ? kMicrophone : 0) | (video ? kCamera : 0));
    }
    constexpr MediaKinds() = default;

    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool has_microphone() const { return bits_ & kMicrophone; }
    constexpr bool has_camera() const { return bits_ & kCamera; }
    // Every kind of `other` is one of these.
    constexpr bool covers(MediaKinds other) const { return (bits_ & other.bits_) == other.bits_; }
    constexpr bool overlaps(MediaKinds other) const { return (bits_ & other.bits_) != 0; }
    constexpr MediaKinds operator|(MediaKinds other) const {
        return MediaKinds(bits_ | other.bits_);
    }
    constexpr MediaKinds without(MediaKinds other) const {
        return MediaKinds(bits_ & ~other.bits_);
    }
    constexpr bool operator==(const MediaKinds&) const = default;

  private:
    static constexpr unsigned kMicrophone = 1;
    static constexpr unsigned kCamera = 2;
    constexpr explicit MediaKinds(unsigned bits) : bits_(bits) {}
    unsigned bits_ = 0;
};

// "microphone", "camera", "microphone and camera"; empty for none.
std::string media_kinds_words(MediaKinds kinds);

// "Lumeno AI wants to use your microphone." and the like.
std::string media_question(MediaKinds kinds);

enum class MediaDecision {
    allow,  // every kind asked was allowed and is kept
    deny,   // a kind asked was refused earlier in this run
    ask,
};

// Why a request was settled as it was, for the shell log.
enum class MediaReason {
    asked,               // the user answered the dialog
    remembered,          // "Allow" kept from an earlier answer
    remembered_for_run,  // "Don't allow" earlier in this run
    not_engine_origin,   // another origin, a frame of one, or our own pages
    page_left,           // still waiting when the page left the engine's origin
    quitting,            // still waiting when the program quit
};

// "media: microphone allowed (asked)", "media: camera refused (remembered for
// this run)" and the like. Never holds anything of the page.
std::string media_log_line(MediaKinds kinds, bool allowed, MediaReason reason);
// Screen capture is never offered to a page.
inline constexpr std::string_view kDisplayCaptureLogLine = "media: screen capture refused";

// The kept file: "1 microphone camera" (the format version, then the kinds
// allowed). None for a file that is not of this format.
std::optional<MediaKinds> parse_media_permissions(std::string_view text);
std::string format_media_permissions(MediaKinds allowed);

// What the user has answered: allowed kinds kept in the data folder, refused
// ones for this run only.
class MediaPermissions {
  public:
    // Reads the kept file, if any; without a data folder nothing is kept.
    explicit MediaPermissions(std::optional<std::string> data_dir);

    MediaDecision decide(MediaKinds asked) const;
    // The kinds of `asked` that the dialog has to ask about: those neither
    // allowed nor refused yet.
    MediaKinds undecided(MediaKinds asked) const { return asked.without(allowed_ | refused_); }

    // Keeps the kinds as allowed, replacing the file whole (a file of another
    // format is replaced too: it could never be read). The answer holds for
    // this run even when the file cannot be written.
    Result<void> allow(MediaKinds kinds);
    void refuse(MediaKinds kinds);

    MediaKinds allowed() const { return allowed_; }

  private:
    std::optional<std::string> data_dir_;
    MediaKinds allowed_;
    MediaKinds refused_;
};

// The order of asking over the web view's waiting requests.
class MediaPrompts {
  public:
    using Id = std::uint64_t;

    // What the platform does next, in this order: settle the requests (grant
    // or refuse the web view's object), write the log lines, close the open
    // dialog if told to, then open the dialog if asked.
    struct Settle {
        Id id;
        bool allow;
        bool operator==(const Settle&) const = default;
    };
    struct Steps {
        std::vector<Settle> settle;
        std::vector<std::string> log;
        bool close_dialog = false;
        // The dialog to show now, asking for these kinds.
        std::optional<MediaKinds> ask;
    };

    explicit MediaPrompts(MediaPermissions& permissions) : permissions_(permissions) {}

    // A request of the engine's origin, under an id the platform chose (not
    // one in use). Settled at once when the answer is known, else it waits.
    Steps request(Id id, MediaKinds kinds, bool window_shown);
    // The window came back from hiding: a waiting request may be asked now.
    Steps window_shown();
    // The user answered the open dialog ("Don't allow" also for Escape or
    // closing it). Requests waiting behind it are decided again.
    Steps answer(bool allowed, bool window_shown);
    // The page left the engine's origin, or the program quits: whatever still
    // waits is refused and an open dialog is closed.
    Steps refuse_waiting(MediaReason reason);

    bool dialog_open() const { return dialog_open_; }
    bool waiting() const { return !waiting_.empty(); }

  private:
    struct Waiting {
        Id id;
        MediaKinds kinds;
    };
    void settle_known(Steps& steps);
    void ask_next(Steps& steps, bool window_shown);

    MediaPermissions& permissions_;
    std::deque<Waiting> waiting_;  // the first is the one asked while the dialog is open
    bool dialog_open_ = false;
};

}  // namespace tamri
