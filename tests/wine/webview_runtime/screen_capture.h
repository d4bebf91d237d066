// A page's request to capture the screen (getDisplayMedia): raised before
// the runtime shows its own picker, which it shows unless the app cancels.
#pragma once

#include <functional>
#include <string>

#include "event_args.h"

namespace standin {

class ScreenCaptureArgs final : public ICoreWebView2ScreenCaptureStartingEventArgs,
                                public Deferrable {
  public:
    ScreenCaptureArgs() : counted_("ScreenCaptureStartingArgs") {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(
            this, riid, out,
            {{&IID_IUnknown, this}, {&IID_ICoreWebView2ScreenCaptureStartingEventArgs, this}});
    }
    STANDIN_REFCOUNT
    STANDIN_BOOL_PROPERTY(Cancel, cancel_)
    STANDIN_BOOL_PROPERTY(Handled, handled_)
    HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo**) override {
        return unmodelled(counted_.kind(), "get_OriginalSourceFrameInfo");
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        STANDIN_ENTER("GetDeferral");
        return get_deferral(deferral);
    }
    bool cancelled() const { return cancel_ != FALSE; }

  private:
    ~ScreenCaptureArgs() = default;
    Counted counted_;
    BOOL cancel_ = FALSE;
    BOOL handled_ = FALSE;
};

// The page at `uri` asks: `raise` hands the arguments to the app's handlers;
// "screen capture <uri> cancelled by the app" or "... picker shown by the
// runtime" is logged once decided.
void screen_capture_ask(const std::wstring& uri,
                        const std::function<void(ScreenCaptureArgs*)>& raise);

}  // namespace standin
