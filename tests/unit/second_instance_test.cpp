/*
 * Checks how a second start hands its arguments to the instance already running, without real time
 * or a real channel. A scripted target decides at which look the channel, or a start message in
 * its place, turns up. The pause callback given to hand_off_to_first_instance only advances a fake
 * clock, which the target shares by reference and stamps on its looks and searches. The tests then
 * compare outcome, call counts and times, and last the text shown for each outcome.
 */
#include "platform/portable/second_instance.h"

#include <gtest/gtest.h>

#include "platform/portable/instance_payload.h"

namespace tamri {
namespace {

using namespace std::chrono_literals;

// The running instance's channel appears after a number of looks, or its
// start message after a number of misses; every call is logged with the
// fake time at which it happened.
class ScriptedTarget final : public HandOffTarget {
  public:
    // Both positions count from 1, so 0 means it never appears: the logs already hold one entry
    // when they are compared.
    ScriptedTarget(int found_at, std::chrono::milliseconds& clock, int message_at = 0)
        : found_at_(found_at), message_at_(message_at), clock_(clock) {}

    bool look() override {
        looks.push_back(clock_);
        return static_cast<int>(looks.size()) == found_at_;
    }
    HandOffOutcome send(std::uint32_t f, std::string_view d, std::chrono::milliseconds t) override {
        ++sends;
        form = f;
        // Copied into a string, since the view may not outlive the call that passed it.
        data = d;
        timeout = t;
        return HandOffOutcome::answered;
    }
    bool bring_forward_start_message() override {
        message_searches.push_back(clock_);
        return static_cast<int>(message_searches.size()) == message_at_;
    }

    std::vector<std::chrono::milliseconds> looks;
    std::vector<std::chrono::milliseconds> message_searches;
    int sends = 0;
    std::uint32_t form = 0;
    std::string data;
    std::chrono::milliseconds timeout{};

  private:
    int found_at_;
    int message_at_;
    // A reference, so pauses made by the test show up in later log entries; the clock must outlive
    // the target.
    std::chrono::milliseconds& clock_;
};

TEST(SecondInstance, LooksFortyTimesTwentyFiveMillisecondsApartThenGivesUp) {
    std::chrono::milliseconds clock{0};
    ScriptedTarget target(0, clock);
    auto outcome = hand_off_to_first_instance(target, "/w", {"/p"}, [&](auto d) { clock += d; });

    EXPECT_EQ(outcome, HandOffOutcome::not_found);
    ASSERT_EQ(target.looks.size(), 40u);
    // Looks fall at 0, 25, 50 and so on up to 975 ms: the first comes without a pause.
    for (std::size_t i = 0; i < target.looks.size(); ++i) EXPECT_EQ(target.looks[i], 25ms * i);
    EXPECT_EQ(clock, 1000ms);  // the pause after the last look counts
    EXPECT_EQ(target.sends, 0);
}

TEST(SecondInstance, SendsTheCurrentFormOnceWithTenSecondsAsSoonAsFound) {
    // The first look, the first after a pause, and the last one allowed.
    for (int found_at : {1, 2, 40}) {
        std::chrono::milliseconds clock{0};
        ScriptedTarget target(found_at, clock);
        auto outcome = hand_off_to_first_instance(target, "/w", {"/p", "--minimized"},
                                                  [&](auto d) { clock += d; });
        EXPECT_EQ(outcome, HandOffOutcome::answered);
        EXPECT_EQ(target.looks.size(), static_cast<std::size_t>(found_at));
        // No pause follows the successful look: found at look 40, the clock stands at 39 * 25 =
        // 975 ms.
        EXPECT_EQ(clock, 25ms * (found_at - 1));
        EXPECT_EQ(target.sends, 1);
        EXPECT_EQ(target.form, kHandOffForm);
        EXPECT_EQ(target.data, encode_hand_off("/w", {"/p", "--minimized"}));
        EXPECT_EQ(target.timeout, 10000ms);
    }
}

TEST(SecondInstance, AStartMessageInsteadOfAChannelIsBroughtForwardAndEndsTheLooking) {
    for (int message_at : {1, 3, 40}) {
        std::chrono::milliseconds clock{0};
        ScriptedTarget target(0, clock, message_at);
        auto outcome =
            hand_off_to_first_instance(target, "/w", {"/p"}, [&](auto d) { clock += d; });
        EXPECT_EQ(outcome, HandOffOutcome::message_brought_forward);
        EXPECT_EQ(target.looks.size(), static_cast<std::size_t>(message_at));
        // Equal times also show that each search comes before the pause that follows its miss.
        EXPECT_EQ(target.message_searches, target.looks);  // one search after each miss
        EXPECT_EQ(clock, 25ms * (message_at - 1));
        EXPECT_EQ(target.sends, 0);
    }
    // A channel found is used, whatever else is on screen.
    std::chrono::milliseconds clock{0};
    // Channel and message would both turn up at the first try, so this settles which one wins.
    ScriptedTarget target(1, clock, 1);
    EXPECT_EQ(hand_off_to_first_instance(target, "/w", {"/p"}, [&](auto d) { clock += d; }),
              HandOffOutcome::answered);
    EXPECT_TRUE(target.message_searches.empty());
}

TEST(SecondInstance, SaysWhyWhenItGivesUpAndNothingWhenAnswered) {
    EXPECT_EQ(hand_off_failure_text(HandOffOutcome::answered), std::nullopt);
    EXPECT_EQ(hand_off_failure_text(HandOffOutcome::not_found),
              "Lumeno AI is already running, but it could not be reached: its hand-off channel "
              "is missing.");
    EXPECT_EQ(hand_off_failure_text(HandOffOutcome::unanswered),
              "Lumeno AI is already running, but it did not answer in time.");
    EXPECT_EQ(hand_off_failure_text(HandOffOutcome::message_brought_forward),
              "Lumeno AI is already starting and waits for an answer to its message, which is now "
              "in front.");
}

}  // namespace
}  // namespace tamri
