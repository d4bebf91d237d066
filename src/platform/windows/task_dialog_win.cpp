/*
 * Looks up the task dialog function on first call and caches the result.
 */
#include "platform/windows/task_dialog_win.h"

#include "platform/windows/system_function_win.h"

namespace tamri::win {

TaskDialogIndirectFn task_dialog_function() {
    // The library reference is never released, keeping the pointer valid; a null result sticks
    // too.
    static const TaskDialogIndirectFn fn =
        find_function<TaskDialogIndirectFn>(LoadLibraryW(L"comctl32.dll"), "TaskDialogIndirect");
    return fn;
}

}  // namespace tamri::win
