// Where the engine's failure texts send the user for the logs, and text
// made safe to stand inside a script's string.
#include "app/log_hint.h"

#include <gtest/gtest.h>

#include "base/js_string.h"

namespace tamri {
namespace {

TEST(EngineLogHint, NamesTheRealLogFolderOrThePlatformsFixedText) {
    struct Case {
        std::optional<std::string> log_dir;
        std::vector<std::string> environment;
        std::string hint;
    };
    const Case cases[] = {
        {"/home/ana/.local/state/com.kestrova.ai.desktop/logs",
         {"HOME=/home/ana"},
         "~/.local/state/com.kestrova.ai.desktop/logs/"},
        // $XDG_STATE_HOME elsewhere, and a home that only begins the same.
        {"/srv/state/com.kestrova.ai.desktop/logs",
         {"HOME=/home/ana"},
         "/srv/state/com.kestrova.ai.desktop/logs/"},
        {"/home/anabel/.local/state/x/logs",
         {"HOME=/home/ana/"},
         "/home/anabel/.local/state/x/logs/"},
        {"/home/ana/.local/state/x/logs", {}, "/home/ana/.local/state/x/logs/"},
        // A folder name that would end the script's string early.
        {"/home/o'brien\\x/logs", {"HOME=/nowhere"}, "/home/o\\'brien\\\\x/logs/"},
        {std::nullopt, {"HOME=/home/ana"}, "the standard error of Lumeno AI Desktop"},
    };
    for (const Case& c : cases) {
        AppFacts facts{.log_dir = c.log_dir, .environment = c.environment};
        EXPECT_EQ(engine_log_hint(facts, std::nullopt), c.hint) << c.log_dir.value_or("none");
    }
    // Windows names its folder as the product gives it, wherever the logs are.
    AppFacts windows{.log_dir = "C:\\Users\\ana\\AppData\\Local\\Tamri\\logs"};
    EXPECT_EQ(engine_log_hint(windows, "%LOCALAPPDATA%\\\\Tamri\\\\logs\\\\tamri.log"),
              "%LOCALAPPDATA%\\\\Tamri\\\\logs\\\\tamri.log");
}

TEST(JsStringContent, NothingCanEndTheStringEarly) {
    EXPECT_EQ(js_string_content("plain ~/logs/ é"), "plain ~/logs/ é");
    EXPECT_EQ(js_string_content("a'b\"c\\d"), "a\\'b\\\"c\\\\d");
    EXPECT_EQ(js_string_content("line\nbreak\r\x01\x7f"), "line\\x0abreak\\x0d\\x01\\x7f");
    EXPECT_EQ(js_string_content("\xe2\x80\xa8 and \xe2\x80\xa9"), "\\u2028 and \\u2029");
    EXPECT_EQ(js_string_content("\xe2\x80"), "\xe2\x80");  // cut short: left as it is
}

}  // namespace
}  // namespace tamri
