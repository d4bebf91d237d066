#include "engine/engine_page.h"

#include <cstdio>

#include "engine/restart_policy.h"

namespace tamri {

std::string describe_end(const ProcessEnd& end) {
    // A signal takes precedence; the exit code is then ignored.
    if (end.signal != 0) return "signal " + std::to_string(end.signal);
    // Windows ends crashed programs with status codes such as 0xC0000005,
    // which read as negative numbers in an int and are known in hexadecimal.
    if (end.code < 0 || end.code > 0xFFFF) {
        // The cast keeps the bit pattern: -1073741819 becomes 0xC0000005. Ten characters and the
        // terminator fit in the buffer.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(end.code));
        return std::string("exit code ") + hex;
    }
    return "exit code " + std::to_string(end.code);
}

std::string show_engine_actions_script() {
    return "document.getElementById('actions').hidden = false;";
}

std::string restarting_script() {
    // An empty display value removes the inline 'none', giving the bar back its stylesheet
    // display.
    return "document.getElementById('msg').textContent = '" + std::string(kEngineRestartingText) +
           "';document.querySelector('.bar').style.display = '';"
           "document.getElementById('actions').hidden = true;";
}

std::string restarts_stopped_script(const ProcessEnd& end, std::string_view log_hint) {
    return "document.getElementById('msg').textContent = 'Lumeno AI engine stopped unexpectedly "
           "(" +
           describe_end(end) + ") " + std::to_string(RestartPolicy::kMaxEnds) + " times within " +
           std::to_string(RestartPolicy::kWindow.count()) +
           " minutes and is not restarted again. Log: " + std::string(log_hint) +
           "';document.querySelector('.bar').style.display = 'none';" +
           show_engine_actions_script();
}

std::string hand_off_lost_script(std::string_view log_hint) {
    return "document.getElementById('msg').textContent = '" + std::string(kHandOffLostText) +
           " Log: " + std::string(log_hint) +
           "';document.querySelector('.bar').style.display = 'none';" +
           show_engine_actions_script();
}

}  // namespace tamri
