/*
 * Checks how a page's request for the microphone or camera is decided, remembered and put to the
 * user. A small text file carries allowed kinds from one start to the next, while refusals live in
 * the MediaPermissions object alone. MediaPrompts sits on top of that object: requests go in with
 * an id, and each call hands back steps saying which ids to settle, what to log and whether to
 * open or close a dialog. The prompt tests therefore play the shell's part, feeding in requests,
 * answers and window changes in order and comparing the steps returned.
 */
#include "platform/portable/media_permissions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fakes/scratch_folder.h"
#include "platform/portable/small_file.h"

namespace tamri {
namespace {

using Settle = MediaPrompts::Settle;
const MediaKinds kMic = MediaKinds::microphone();
const MediaKinds kCam = MediaKinds::camera();
const MediaKinds kBoth = MediaKinds::both();

std::optional<std::string> file_text(const std::filesystem::path& file) {
    return read_small_file(file, 4096);
}

// The unnamed stream is closed at the end of the statement, so the text can be read back by the
// next one. An existing file is replaced, and binary mode keeps "\n" a single byte, which the
// exact comparisons rely on.
void write_file(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

TEST(MediaPermissions, SpeaksTheProductsWords) {
    EXPECT_EQ(media_question(kMic), "Lumeno AI wants to use your microphone.");
    EXPECT_EQ(media_question(kCam), "Lumeno AI wants to use your camera.");
    EXPECT_EQ(media_question(MediaKinds::of(true, true)),
              "Lumeno AI wants to use your microphone and camera.");
    EXPECT_EQ(media_log_line(kMic, true, MediaReason::asked), "media: microphone allowed (asked)");
    EXPECT_EQ(media_log_line(kCam, false, MediaReason::remembered_for_run),
              "media: camera refused (remembered for this run)");
    EXPECT_EQ(media_log_line(kBoth, true, MediaReason::remembered),
              "media: microphone and camera allowed (remembered)");
    EXPECT_EQ(media_log_line(kMic, false, MediaReason::not_engine_origin),
              "media: microphone refused (not the engine's page)");
}

TEST(MediaPermissions, ReadsOnlyItsOwnFormat) {
    // The whole text must fit: the version is exactly "1" (so "11" fails), kinds come in either
    // order, each at most once and after a single space, with at most one newline at the end.
    // "1\n" is a valid file that allows nothing, which is a different result from nullopt.
    const std::pair<const char*, std::optional<MediaKinds>> cases[] = {
        {"1 microphone camera\n", kBoth},
        {"1 camera microphone\n", kBoth},
        {"1 camera", kCam},
        {"1 microphone\n", kMic},
        {"1\n", MediaKinds()},
        {"2 microphone\n", std::nullopt},
        {"11 microphone\n", std::nullopt},
        {"1 microphone microphone\n", std::nullopt},
        {"1 microphone  camera\n", std::nullopt},
        {"1 microphone \n", std::nullopt},
        {"1 screen\n", std::nullopt},
        {"1 Microphone\n", std::nullopt},
        {"1 microphone\r\n", std::nullopt},
        {"1 microphone\n\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, kinds] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_media_permissions(text), kinds);
    }
    for (MediaKinds kinds : {MediaKinds(), kMic, kCam, kBoth})
        EXPECT_EQ(parse_media_permissions(format_media_permissions(kinds)), kinds);
}

TEST(MediaPermissions, AllowIsKeptAcrossStartsAndDontAllowOnlyForTheRun) {
    testing::ScratchFolder folder;
    const std::filesystem::path file = folder.path() / "media-permissions";
    {
        // The inner block ends this object's life before the second one is built on the same
        // folder, which stands in for a restart: what the second knows can come from the file
        // alone.
        MediaPermissions first(folder.path().string());
        EXPECT_EQ(first.decide(kMic), MediaDecision::ask);
        ASSERT_TRUE(first.allow(kMic));
        first.refuse(kCam);
        EXPECT_EQ(file_text(file), "1 microphone\n");
        EXPECT_EQ(first.decide(kMic), MediaDecision::allow);
        EXPECT_EQ(first.decide(kCam), MediaDecision::deny);
        // A kind refused in this run refuses a request that also asks for
        // one allowed.
        EXPECT_EQ(first.decide(kBoth), MediaDecision::deny);
    }
    MediaPermissions second(folder.path().string());
    EXPECT_EQ(second.decide(kMic), MediaDecision::allow);
    EXPECT_EQ(second.decide(kCam), MediaDecision::ask);
    EXPECT_EQ(second.decide(kBoth), MediaDecision::ask);
    // The microphone came back from the file and the earlier camera refusal did not, so of the two
    // kinds only the camera is left to ask about.
    EXPECT_EQ(second.undecided(kBoth), kCam);
    ASSERT_TRUE(second.allow(kCam));
    EXPECT_EQ(file_text(file), "1 microphone camera\n");
    EXPECT_EQ(MediaPermissions(folder.path().string()).decide(kBoth), MediaDecision::allow);
}

TEST(MediaPermissions, AFileNotOursAllowsNothingAndIsReplacedOnAllow) {
    // Each text names the microphone near its start, so a reader that kept the part it understood
    // would answer allow below instead of ask.
    for (const char* text :
         {"2 microphone camera\n", "1 microphone everything\n",
          "1 microphone camera and a great deal more than any file of ours holds "
          "at all\n"}) {
        SCOPED_TRACE(text);
        testing::ScratchFolder folder;
        const std::filesystem::path file = folder.path() / "media-permissions";
        write_file(file, text);
        MediaPermissions permissions(folder.path().string());
        EXPECT_EQ(permissions.decide(kMic), MediaDecision::ask);
        EXPECT_EQ(file_text(file), text);  // only reading leaves it alone
        ASSERT_TRUE(permissions.allow(kCam));
        // The new file holds the camera alone: nothing from the rejected text is merged into it.
        EXPECT_EQ(file_text(file), "1 camera\n");
    }
}

TEST(MediaPermissions, AnAllowThatCannotBeKeptHoldsForTheRun) {
    testing::ScratchFolder folder;
    // The data folder's place is taken by a file: nothing can be written.
    const std::filesystem::path blocked = folder.path() / "data";
    write_file(blocked, "");
    MediaPermissions permissions(blocked.string());
    // False reports that the answer could not be stored; the decision on the next line shows that
    // it counts all the same.
    EXPECT_FALSE(permissions.allow(kMic));
    EXPECT_EQ(permissions.decide(kMic), MediaDecision::allow);

    MediaPermissions no_folder(std::nullopt);
    // Having no folder at all is not reported as a failure, unlike a folder that cannot be
    // written.
    EXPECT_TRUE(no_folder.allow(kCam));
    EXPECT_EQ(no_folder.decide(kCam), MediaDecision::allow);
}

// The members are built in this order because each needs the one before it, and they are destroyed
// in reverse. Every test gets a fresh set, so no remembered answer leaks into the next. The
// prompts consult this same permissions object, so a test may change or inspect it directly.
class MediaPromptsTest : public ::testing::Test {
  protected:
    testing::ScratchFolder folder;
    MediaPermissions permissions{folder.path().string()};
    MediaPrompts prompts{permissions};
};

TEST_F(MediaPromptsTest, OneDialogAtATimeAndRequestsBehindItAreDecidedByItsAnswer) {
    // The arguments are the request's id, the kinds wanted and whether the window is visible.
    MediaPrompts::Steps s = prompts.request(1, kMic, true);
    EXPECT_TRUE(s.settle.empty());
    EXPECT_EQ(s.ask, kMic);
    EXPECT_TRUE(prompts.dialog_open());

    // Behind the open dialog: no second dialog, nothing settled yet.
    s = prompts.request(2, kMic, true);
    EXPECT_TRUE(s.settle.empty());
    EXPECT_FALSE(s.ask);
    s = prompts.request(3, kCam, true);
    EXPECT_FALSE(s.ask);

    s = prompts.answer(true, true);
    // The one answer settles both microphone requests. Only the first is logged as asked; the
    // second is decided by the permission just stored, hence "remembered".
    EXPECT_EQ(s.settle, (std::vector<Settle>{{1, true}, {2, true}}));
    EXPECT_EQ(s.log, (std::vector<std::string>{"media: microphone allowed (asked)",
                                               "media: microphone allowed (remembered)"}));
    // The camera was not part of that question: it is asked next.
    EXPECT_EQ(s.ask, kCam);

    s = prompts.answer(false, true);
    EXPECT_EQ(s.settle, (std::vector<Settle>{{3, false}}));
    EXPECT_EQ(s.log, (std::vector<std::string>{"media: camera refused (asked)"}));
    EXPECT_FALSE(s.ask);
    EXPECT_FALSE(prompts.dialog_open());

    // Both answers now settle at once, without a dialog.
    s = prompts.request(4, kCam, true);
    EXPECT_EQ(s.settle, (std::vector<Settle>{{4, false}}));
    EXPECT_EQ(s.log, (std::vector<std::string>{"media: camera refused (remembered for this run)"}));
    EXPECT_FALSE(s.ask);
    s = prompts.request(5, kMic, true);
    EXPECT_EQ(s.settle, (std::vector<Settle>{{5, true}}));
    EXPECT_FALSE(s.ask);
    EXPECT_EQ(file_text(folder.path() / "media-permissions"), "1 microphone\n");
}

TEST_F(MediaPromptsTest, ABothRequestAsksOnlyForTheKindNotYetAllowed) {
    ASSERT_TRUE(permissions.allow(kMic));
    MediaPrompts::Steps s = prompts.request(1, kBoth, true);
    EXPECT_EQ(s.ask, kCam);
    s = prompts.answer(true, true);
    EXPECT_EQ(s.settle, (std::vector<Settle>{{1, true}}));
    // The dialog named just the camera, yet the log line names both kinds, because it describes
    // the request as a whole.
    EXPECT_EQ(s.log, (std::vector<std::string>{"media: microphone and camera allowed (asked)"}));
    EXPECT_EQ(permissions.allowed(), kBoth);
}

TEST_F(MediaPromptsTest, AHiddenWindowWaitsUntilShown) {
    MediaPrompts::Steps s = prompts.request(1, kMic, false);
    EXPECT_FALSE(s.ask);
    EXPECT_TRUE(s.settle.empty());
    s = prompts.request(2, kCam, false);
    EXPECT_FALSE(s.ask);
    s = prompts.window_shown();
    EXPECT_EQ(s.ask, kMic);
    // Showing again while the dialog is up opens no second one.
    EXPECT_FALSE(prompts.window_shown().ask);

    // Answered, then hidden before the next one: it waits again.
    s = prompts.answer(true, false);
    // A hidden window delays only the next dialog; the answer already given still settles its
    // request.
    EXPECT_EQ(s.settle, (std::vector<Settle>{{1, true}}));
    EXPECT_FALSE(s.ask);
    EXPECT_EQ(prompts.window_shown().ask, kCam);
}

TEST_F(MediaPromptsTest, WhatStillWaitsIsRefusedWhenThePageLeavesOrTheProgramQuits) {
    // The first request has its dialog open and the second waits behind it, so the refusal below
    // has to cover both.
    prompts.request(1, kMic, true);
    prompts.request(2, kCam, true);
    MediaPrompts::Steps s = prompts.refuse_waiting(MediaReason::page_left);
    EXPECT_TRUE(s.close_dialog);
    EXPECT_EQ(s.settle, (std::vector<Settle>{{1, false}, {2, false}}));
    EXPECT_EQ(s.log, (std::vector<std::string>{"media: microphone refused (the page left)",
                                               "media: camera refused (the page left)"}));
    EXPECT_FALSE(prompts.dialog_open());
    EXPECT_FALSE(prompts.waiting());
    // Nothing was answered: the next request asks, and a late answer of
    // the closed dialog settles nothing.
    EXPECT_TRUE(prompts.answer(true, true).settle.empty());
    // Unlike a user's refusal, one caused by the page leaving is not remembered for the run, and
    // the late allow was not stored either.
    EXPECT_EQ(permissions.decide(kMic), MediaDecision::ask);

    prompts.request(3, kMic, false);
    s = prompts.refuse_waiting(MediaReason::quitting);
    // The request came while the window was hidden, so no dialog was opened and there is none to
    // close.
    EXPECT_FALSE(s.close_dialog);
    EXPECT_EQ(s.log, (std::vector<std::string>{"media: microphone refused (quitting)"}));
}

TEST_F(MediaPromptsTest, ARequestForNothingIsRefusedWithoutADialog) {
    // An empty set has no kind left undecided, but that must not pass for permission.
    MediaPrompts::Steps s = prompts.request(1, MediaKinds::of(false, false), true);
    EXPECT_EQ(s.settle, (std::vector<Settle>{{1, false}}));
    EXPECT_FALSE(s.ask);
    EXPECT_FALSE(prompts.dialog_open());
}

}  // namespace
}  // namespace tamri
