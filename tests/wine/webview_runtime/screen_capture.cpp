/*
 * Hands a page's capture request to the app through `raise` and logs, once the answer is final,
 * whether Cancel was set.
 */
#include "screen_capture.h"

namespace standin {

void screen_capture_ask(const std::wstring& uri,
                        const std::function<void(ScreenCaptureArgs*)>& raise) {
    auto args = Ref<ScreenCaptureArgs>::adopt(new ScreenCaptureArgs);
    record("ScreenCaptureStarting " + narrow(uri));
    raise(args.get());
    args->then([args, line = "screen capture " + narrow(uri)] {
        record(line +
               (args->cancelled() ? " cancelled by the app" : " picker shown by the runtime"));
    });
}

}  // namespace standin
