// COM for the calling thread for as long as the scope lives: ShellExecuteW
// may hand the work to shell extensions, which need it. Balanced: a thread
// that already had COM keeps it as it was.
#pragma once

#include <objbase.h>

namespace tamri::win {

class ComScope {
  public:
    ComScope()
        : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED |
                                                              COINIT_DISABLE_OLE1DDE))) {}
    // A thread in the other apartment kind fails the call above and is
    // left alone; only a successful call is undone.
    ~ComScope() {
        if (initialized_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    bool initialized_;
};

}  // namespace tamri::win
