// A page's notifications on a desktop that shows one at a time (the tray
// icon's balloon on Windows): the newest replaces the one showing, which the
// page then hears closed; a burst is bounded as on every desktop. Which
// balloon is which comes back as the key the caller gave with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/portable/notification_rate.h"

namespace tamri {

class OneBalloonNotifications {
  public:
    using Key = std::uint64_t;
    using Clock = NotificationRate::Clock;

    struct Desktop {
        // Shows the balloon in place of any other; false when none could show.
        std::function<bool(Key, const std::string& title, const std::string& body)> show;
        // Takes the balloon down if it still shows this key.
        std::function<void(Key)> hide;
        // release() is to be called after this long; a new call replaces the last.
        std::function<void(std::chrono::milliseconds)> wake_after;
    };
    struct Page {
        std::function<void(Key)> clicked;  // the user clicked its balloon
        std::function<void(Key)> closed;   // it is gone from the desktop, or never got there
    };

    OneBalloonNotifications(Desktop desktop, Page page)
        : desktop_(std::move(desktop)), page_(std::move(page)) {}

    void offer(Key key, std::string title, std::string body, Clock::time_point now);
    // The page closed it itself: taken down, and the page is told nothing.
    void page_closed(Key key);
    // What the desktop says of the balloon that showed `key`.
    void balloon_clicked(Key key);
    void balloon_gone(Key key);
    void release(Clock::time_point now);

  private:
    struct Held {
        Key key = 0;
        std::string title, body;
    };
    void show_now(Key key, const std::string& title, const std::string& body);
    void schedule(Clock::time_point now);

    Desktop desktop_;
    Page page_;
    NotificationRate rate_;
    std::optional<Key> showing_;
    std::optional<Held> held_;
};

}  // namespace tamri
