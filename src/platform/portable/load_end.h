// What a finished main-frame load of the Windows web view leaves the window
// on. The web view calls every load that did not end as planned
// unsuccessful, an HTTP 404 or 401 the engine sends on purpose included;
// only a load that got no answer (refused, unreachable, TLS, time-out) puts
// the web view's own error page up, which the window leaves again when the
// user brings it back. A load that was stopped or replaced leaves the page
// that was there.
#pragma once

namespace tamri {

enum class LoadEnd { page_shown, error_page, page_kept };

// The web view's error status values this decision names; the Windows window
// checks them against the SDK's.
inline constexpr int kWebErrorOperationCanceled = 14;
inline constexpr int kWebErrorCredentialsRequired = 17;
inline constexpr int kWebErrorProxyCredentialsRequired = 18;

// `http_status`: the answer's status, 0 when no answer came (or the web view
// cannot tell); `web_error_status`: the web view's error status.
LoadEnd classify_load_end(bool success, int http_status, int web_error_status);

}  // namespace tamri
