/*
 * Checks how the end of a page load is sorted by its success flag, HTTP status and web error
 * status. An HTTP answer counts as a shown page even when it is a 404 or a 500, a failure without
 * one as an error page, and a cancelled load as a page that was kept.
 */
#include "platform/portable/load_end.h"

#include <gtest/gtest.h>

namespace tamri {
namespace {

TEST(LoadEnd, OnlyALoadThatGotNoAnswerIsAnErrorPage) {
    struct Case {
        const char* name;
        bool success;
        int http_status;
        int web_error_status;
        LoadEnd expected;
    };
    constexpr int kUnknown = 0, kCertificateExpired = 2, kCannotConnect = 12, kTimeout = 7,
                  kHostNotResolved = 13, kConnectionReset = 10;
    // Cancellation outranks the HTTP status: a failed load with 200 and the cancelled status is
    // page_kept. The two credentials statuses count as an answer even when the HTTP status is 0.
    const Case cases[] = {
        {"loaded", true, 200, kUnknown, LoadEnd::page_shown},
        {"the engine's 404", false, 404, kUnknown, LoadEnd::page_shown},
        {"the engine's 401", false, 401, kWebErrorCredentialsRequired, LoadEnd::page_shown},
        {"401 without a status code", false, 0, kWebErrorCredentialsRequired, LoadEnd::page_shown},
        {"407 without a status code", false, 0, kWebErrorProxyCredentialsRequired,
         LoadEnd::page_shown},
        {"the engine's 500", false, 500, kUnknown, LoadEnd::page_shown},
        {"refused", false, 0, kCannotConnect, LoadEnd::error_page},
        {"timed out", false, 0, kTimeout, LoadEnd::error_page},
        {"no such host", false, 0, kHostNotResolved, LoadEnd::error_page},
        {"reset", false, 0, kConnectionReset, LoadEnd::error_page},
        {"TLS", false, 0, kCertificateExpired, LoadEnd::error_page},
        {"failed for no stated reason", false, 0, kUnknown, LoadEnd::error_page},
        {"cancelled", false, 0, kWebErrorOperationCanceled, LoadEnd::page_kept},
        {"replaced after its answer", false, 200, kWebErrorOperationCanceled, LoadEnd::page_kept},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify_load_end(c.success, c.http_status, c.web_error_status), c.expected)
            << c.name;
}

}  // namespace
}  // namespace tamri
