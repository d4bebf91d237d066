// The program's own import table, where the stand-in puts recorders in place
// of system functions to see what the program asks of the system.
#include <windows.h>

#include "standin.h"

namespace standin {

// Finds the import descriptors of the running executable that name `dll_name`, in upper or lower
// case, and overwrites each address slot that holds `real` with `replacement`, returning false
// when there was none.
bool replace_import(const char* dll_name, void* real, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress || !real) return false;
    bool replaced = false;
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         dll->Name; ++dll) {
        if (_stricmp(reinterpret_cast<const char*>(base + dll->Name), dll_name) != 0) continue;
        // Slots are compared by the address the loader resolved, so an import by ordinal matches
        // too. A zero slot ends the list.
        for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
             slot->u1.Function; ++slot) {
            if (slot->u1.Function != reinterpret_cast<ULONG_PTR>(real)) continue;
            DWORD was = 0;
            // The table may lie in read-only memory, so its protection is lifted for the write and
            // put back from `was`.
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &was);
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, was, &was);
            replaced = true;
        }
    }
    return replaced;
}

}  // namespace standin
