/*
 * Takes random bytes from the system's preferred generator and watches a process by waiting on its
 * handle in a detached thread.
 */
#include <windows.h>
#include <bcrypt.h>

#include <thread>

#include "system.h"

namespace dev_engine {

bool random_bytes(std::span<unsigned char> out) {
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool watch_process(long pid, std::function<void()> on_end) {
    // SYNCHRONIZE is the one right that the wait needs.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process) return false;
    std::thread([process, on_end = std::move(on_end)] {
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
        on_end();
    }).detach();
    return true;
}

}  // namespace dev_engine
