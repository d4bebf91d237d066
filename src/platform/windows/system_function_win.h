// A system function looked up when the program runs. For one that only some
// Windows versions (or some versions of a DLL) have: a static import of a
// missing one would keep the program from starting at all.
#pragma once

#include <windows.h>

namespace tamri::win {

template <class F>
F find_function(HMODULE module, const char* name) {
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}

}  // namespace tamri::win
