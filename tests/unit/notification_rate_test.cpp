#include "platform/portable/notification_rate.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tamri {
namespace {

using namespace std::chrono_literals;
using Clock = NotificationRate::Clock;

struct Outcome {
    std::vector<int> shown;            // which notifications, by their order of sending
    std::vector<std::size_t> dropped;  // what each burst's end said
    bool operator==(const Outcome&) const = default;
    friend void PrintTo(const Outcome& o, std::ostream* os) {
        *os << "shown";
        for (int i : o.shown) *os << ' ' << i;
        *os << ", dropped";
        for (std::size_t d : o.dropped) *os << ' ' << d;
    }
};

// Sends notification i at sends[i] and, as the shell does, releases the one
// held once its time comes; closed: the page closes the held one at that
// time (none: never).
Outcome run(const std::vector<std::chrono::milliseconds>& sends,
            std::chrono::milliseconds closed = std::chrono::milliseconds::max()) {
    const Clock::time_point start{1000h};  // a fake clock
    NotificationRate rate;
    Outcome out;
    std::optional<int> held;
    auto release_until = [&](Clock::time_point now) {
        while (auto at = rate.release_at()) {
            if (*at > now) return;
            const auto r = rate.release(std::max(*at, start));
            if (!r.show) return;
            out.shown.push_back(*held);
            held.reset();
            if (r.dropped) out.dropped.push_back(r.dropped);
        }
    };
    for (int i = 0; i < static_cast<int>(sends.size()); ++i) {
        const Clock::time_point now = start + sends[i];
        if (closed <= sends[i] && held) {
            release_until(start + closed);
            if (held) {
                if (std::size_t d = rate.forget_held()) out.dropped.push_back(d);
                held.reset();
            }
            closed = std::chrono::milliseconds::max();
        }
        release_until(now);
        switch (rate.offer(now)) {
            case NotificationRate::Offer::show:
                out.shown.push_back(i);
                break;
            case NotificationRate::Offer::hold:
            case NotificationRate::Offer::replace:
                held = i;
                break;
        }
    }
    release_until(start + 1h);
    return out;
}

std::vector<std::chrono::milliseconds> every(std::chrono::milliseconds step, int count) {
    std::vector<std::chrono::milliseconds> at;
    for (int i = 0; i < count; ++i) at.push_back(step * i);
    return at;
}

TEST(NotificationRate, ABurstShowsAFewAndThenOnlyItsNewest) {
    struct Case {
        const char* name;
        std::vector<std::chrono::milliseconds> sends;
        Outcome expected;
    };
    const Case cases[] = {
        {"one", {0ms}, {{0}, {}}},
        {"three at once", {0ms, 0ms, 0ms}, {{0, 1, 2}, {}}},
        {"a fourth waits for its turn", {0ms, 0ms, 0ms, 0ms}, {{0, 1, 2, 3}, {}}},
        {"200 at once: three, then the newest", every(0ms, 200), {{0, 1, 2, 199}, {196}}},
        {"50 in a second", every(20ms, 50), {{0, 1, 2, 49}, {46}}},
        // Spread out, every one shows.
        {"one every two seconds", every(2000ms, 6), {{0, 1, 2, 3, 4, 5}, {}}},
        // After a quiet span the next burst starts afresh, and says its own count.
        {"two bursts",
         {0ms, 0ms, 0ms, 0ms, 0ms, 20s, 20s, 20s, 20s, 20s, 20s},
         {{0, 1, 2, 4, 5, 6, 7, 10}, {1, 2}}},
        // A steady flood shows no more than three in any five seconds.
        {"ten a second for ten seconds", every(100ms, 100), {{0, 1, 2, 49, 50, 51, 99}, {46, 47}}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.sends), c.expected) << c.name;
}

TEST(NotificationRate, AHeldOneThePageClosesIsNeverShown) {
    // The page closes the newest while it waits: the burst ends there.
    const Outcome out = run({0ms, 0ms, 0ms, 0ms, 0ms, 1s}, 500ms);
    EXPECT_EQ(out, (Outcome{{0, 1, 2, 5}, {1}}));
}

}  // namespace
}  // namespace tamri
