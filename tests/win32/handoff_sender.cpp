// A second start of the program as far as the hand-off goes: with the real
// single-instance service, finds the running instance named by its first
// argument and hands it this process's folder and arguments. Its exit code
// tells the test what happened: 0 handed over and answered, 1 no running
// instance found, 2 sent but not answered, 3 it became the first instance,
// 7 the running instance's start message brought forward.
#include <windows.h>

#include <shellapi.h>

#include "platform/single_instance.h"
#include "platform/windows/wide_text_win.h"

int main() {
    using namespace tamri;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(win::from_wide(wide[i]));
    LocalFree(wide);
    if (args.size() < 2) return 4;

    auto lock = acquire_instance(args[1]);
    if (!lock) return 5;
    if (*lock) return 3;
    switch (hand_off_to_running_instance(args[1], args)) {
        case HandOffOutcome::answered:
            return 0;
        case HandOffOutcome::not_found:
            return 1;
        case HandOffOutcome::unanswered:
            return 2;
        case HandOffOutcome::message_brought_forward:
            return 7;
    }
    return 6;
}
