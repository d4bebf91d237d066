/*
 * Checks how the engine process is prepared, started and stopped: its port, access token, program
 * path and environment, then launch_engine and stop_engine on a fake app. Launching registers an
 * engine slot in the app, and stopping works through that slot. The fakes record their calls in a
 * shared log, so the stop test can compare the exact order of process calls.
 */
#include "engine/engine_launch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine_slot.h"
#include "fakes/app_fakes.h"

namespace tamri {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::Not;

TEST(EnginePort, FirstFreePreferredPortThenSystemThenLastResort) {
    fakes::FakePorts ports;
    EXPECT_EQ(pick_engine_port(ports), 47821);

    ports.taken = {47821, 47822, 47823};
    EXPECT_EQ(pick_engine_port(ports), 47824);

    // Forgets the earlier attempts, so that the count below covers a single call.
    ports.tried.clear();
    for (std::uint16_t p = 47821; p <= 47830; ++p) ports.taken.insert(p);
    // With the ten preferred ports taken, the choice falls to the port the system offers, 51000 in
    // the fake.
    EXPECT_EQ(pick_engine_port(ports), 51000);
    EXPECT_EQ(ports.tried.size(), 10u);
    EXPECT_EQ(ports.tried.front(), 47821);

    // The preferred ports are still taken, so without a system port just the constant remains.
    ports.system_port.reset();
    EXPECT_EQ(pick_engine_port(ports), kLastResortPort);
}

TEST(EngineToken, FortyEightLowerHexDigitsOrTheFatalRandomError) {
    fakes::FakeRandom random;
    // The fake counts upwards from here. The 48 digits stand for 24 bytes: f0 to ff fill the first
    // 32 digits, and the count then wraps to 00, which is why digit 32 starts "000102".
    random.next = 0xf0;
    auto token = make_access_token(random);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), 48u);
    EXPECT_EQ(token->substr(0, 6), "f0f1f2");  // first byte first, high half first
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(token->substr(32, 6), "000102");  // leading zeros kept after wrap-around

    random.broken = true;
    auto failed = make_access_token(random);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "random");
}

TEST(EnginePath, OverrideThenEngineFolderThenBareName) {
    struct Case {
        std::optional<std::string> override_value;
        std::optional<std::string> exe;
        std::string expected;
    };
#ifdef _WIN32
    const std::string exe = "C:\\Program Files\\L\u00e9a\\tamri-desktop.exe";
    const std::string beside = "C:\\Program Files\\L\u00e9a\\engine\\tamri-engine";
#else
    const std::string exe = "/opt/l\u00e9a/tamri-desktop";
    const std::string beside = "/opt/l\u00e9a/engine/tamri-engine";
#endif
    // An override that is not valid UTF-8 counts as absent, so "/bad\xff" gives the engine folder
    // beside the executable. The bare name is left for when the executable's own path is unknown
    // too.
    const Case cases[] = {
        {"/srv/custom engine", exe, "/srv/custom engine"},
        {"missing-name", exe, "missing-name"},  // used unchanged, no fallback
        {std::string("/bad\xff"), exe, beside},
        {std::nullopt, exe, beside},
        {std::nullopt, std::nullopt, "tamri-engine"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_engine_path(c.override_value, c.exe, "tamri-engine"), c.expected);
    }
}

TEST(EngineEnvironment, InheritedPlusTheFiveVariablesOnTop) {
    // TAMRI_PORT=1 collides with a variable being set and must be replaced, not doubled.
    // tamri_mode differs from TAMRI_MODE only in case, and EMPTY= has a name but no value.
    const std::vector<std::string> inherited{"PATH=/usr/bin", "TAMRI_PORT=1", "tamri_mode=x",
                                             "EMPTY="};
    auto env = engine_environment(inherited, 47824, "abc", 77, false);
    // ElementsAre also fixes the order: inherited entries keep theirs, and the five new ones
    // follow.
    EXPECT_THAT(env, ElementsAre("PATH=/usr/bin", "tamri_mode=x", "EMPTY=", "TAMRI_MODE=desktop",
                                 "TAMRI_EDITION=personal", "TAMRI_PORT=47824",
                                 "TAMRI_DESKTOP_TOKEN=abc", "TAMRI_PARENT_PID=77"));

    // Windows treats names without regard to case: the inherited one goes.
    auto windows = engine_environment(inherited, 47824, "abc", 77, true);
    EXPECT_THAT(windows, Not(Contains("tamri_mode=x")));
    // Windows keeps per-drive folders in entries that begin with '='. Their name must not be
    // mistaken for an empty one and dropped.
    EXPECT_THAT(engine_environment({{"=C:=C:\\x"}}, 1, "t", 2, true), Contains("=C:=C:\\x"));
}

TEST(EngineLaunch, RegistersTheSlotFilledOrEmpty) {
    fakes::FakeApp f;
    EXPECT_EQ(f.app.engine_slot(), nullptr);
    EXPECT_EQ(launch_engine(f.app, 47821, "tok"), 4242);
    EXPECT_EQ(f.spawner.program, fakes::kFakeEnginePath);
    EXPECT_THAT(f.spawner.environment,
                IsSupersetOf({"PATH=/usr/bin", "TAMRI_PORT=47821", "TAMRI_DESKTOP_TOKEN=tok",
                              "TAMRI_PARENT_PID=77"}));
    ASSERT_NE(f.app.engine_slot(), nullptr);
    EXPECT_TRUE(f.app.engine_slot()->holds_engine());

    // A refused start still registers a slot, but an empty one, so a non-null slot does not prove
    // that an engine runs; holds_engine() does.
    fakes::FakeApp refused;
    refused.spawner.refuse = true;
    EXPECT_EQ(launch_engine(refused.app, 47821, "tok"), std::nullopt);
    ASSERT_NE(refused.app.engine_slot(), nullptr);
    EXPECT_FALSE(refused.app.engine_slot()->holds_engine());
}

TEST(EngineStop, AsksFirstKillsWhatDoesNotEndAndClosesOnce) {
    fakes::FakeApp none;
    stop_engine(none.app);  // no slot yet: nothing
    EXPECT_TRUE(none.log.empty());

    using Ask = fakes::FakeEngineState::Ask;
    struct Case {
        const char* engine;
        Ask ask;
        bool ended_by_itself;
        std::vector<std::string> log;
    };
    // A wait follows the request only if the request could be made; when it is refused, terminate
    // comes at once. Terminate is itself followed by a wait, and close comes last in each row.
    const Case cases[] = {
        {"ends when asked",
         Ask::ends,
         false,
         {"process.ask_to_end 4242", "process.wait 4242", "process.close 4242"}},
        {"ignores the request",
         Ask::ignores,
         false,
         {"process.ask_to_end 4242", "process.wait 4242", "process.terminate 4242",
          "process.wait 4242", "process.close 4242"}},
        {"cannot be asked",
         Ask::refused,
         false,
         {"process.ask_to_end 4242", "process.terminate 4242", "process.wait 4242",
          "process.close 4242"}},
        {"ended by itself",
         Ask::ignores,
         true,
         {"process.ask_to_end 4242", "process.wait 4242", "process.close 4242"}},
    };
    for (const Case& c : cases) {
        fakes::FakeApp f;
        // The fake engine's behaviour is set before the launch, which hands it to the app.
        f.spawner.engine.ask = c.ask;
        f.spawner.engine.ended = c.ended_by_itself;
        ASSERT_TRUE(launch_engine(f.app, 47821, "tok"));
        // Drops what the launch logged, so the comparison covers the stop calls alone.
        f.log.clear();
        stop_engine(f.app);
        stop_engine(f.app);  // the final exit event after Quit finds nothing
        // An exact match after two stops shows that the second added nothing, not even another
        // close.
        EXPECT_EQ(f.log, c.log) << c.engine;
        EXPECT_TRUE(f.spawner.engine.ended) << c.engine;
    }
}

}  // namespace
}  // namespace tamri
