#include "platform/portable/load_end.h"

namespace tamri {

LoadEnd classify_load_end(bool success, int http_status, int web_error_status) {
    if (success) return LoadEnd::page_shown;
    if (web_error_status == kWebErrorOperationCanceled) return LoadEnd::page_kept;
    // A server that answered at all shows its own page, whatever its status.
    if (http_status >= 100 && http_status <= 599) return LoadEnd::page_shown;
    // An answer asking for credentials is an answer too, even where the web
    // view gives no status code with it.
    if (web_error_status == kWebErrorCredentialsRequired ||
        web_error_status == kWebErrorProxyCredentialsRequired)
        return LoadEnd::page_shown;
    return LoadEnd::error_page;
}

}  // namespace tamri
