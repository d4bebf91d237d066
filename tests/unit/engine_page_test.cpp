/*
 * Pins the exact words shown when the engine process ends, as plain text from describe_end() and
 * inside the two page scripts. A non-zero signal takes precedence over the exit code.
 */
#include "engine/engine_page.h"

#include <gtest/gtest.h>

namespace tamri {
namespace {

TEST(EnginePage, TellsAnExitCodeFromASignal) {
    struct Case {
        ProcessEnd end;
        const char* text;
    };
    // Small codes stay decimal, while negative ones are shown as 32-bit hex: -1 becomes
    // 0xFFFFFFFF.
    const Case cases[] = {
        {{.code = 3}, "exit code 3"},
        {{.code = 0}, "exit code 0"},
        {{.code = 0, .signal = 9}, "signal 9"},
        {{.code = static_cast<int>(0xC0000005u)}, "exit code 0xC0000005"},  // Windows' crash status
        {{.code = -1}, "exit code 0xFFFFFFFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe_end(c.end), c.text);
}

TEST(EnginePage, ThePageSaysWhatTheUserShouldKnow) {
    EXPECT_EQ(restarting_script(),
              "document.getElementById('msg').textContent = 'Lumeno AI engine stopped "
              "unexpectedly. Restarting…';document.querySelector('.bar').style.display = '';"
              "document.getElementById('actions').hidden = true;");
    // The path goes into the script unchanged, so it must arrive already escaped for a JavaScript
    // string: the two backslashes here are one on the page.
    EXPECT_EQ(restarts_stopped_script({.signal = 11}, "C:\\\\x.log"),
              "document.getElementById('msg').textContent = 'Lumeno AI engine stopped "
              "unexpectedly (signal 11) 3 times within 10 minutes and is not restarted again. "
              "Log: C:\\\\x.log';document.querySelector('.bar').style.display = 'none';"
              "document.getElementById('actions').hidden = false;");
}

}  // namespace
}  // namespace tamri
