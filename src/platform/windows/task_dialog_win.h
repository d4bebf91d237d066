// The task dialog function, for the message and progress dialogs alike.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

namespace tamri::win {

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Task dialogs exist in version 6 of the common controls only, which the
// program's manifest selects; looked up at run time so that a process
// without it still starts and only its dialogs fail. Null then.
TaskDialogIndirectFn task_dialog_function();

}  // namespace tamri::win
