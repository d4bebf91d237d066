/*
 * Turns WinHTTP's callback-driven requests into blocking calls. take() ties a shared State to the
 * request handle; send(), receive(), data_available() and read() then each go through run(), which
 * marks an operation pending, starts it and sleeps until on_status() records its end through
 * State::complete() or until State::close() is called. The State has two owners, the WinHttpCall
 * and a heap-allocated Holder passed to the callbacks as their context, so it outlives whichever
 * goes first. Its one mutex guards the operation's outcome, the closed flag and what the handshake
 * left behind.
 */
#include "platform/windows/winhttp_call_win.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace tamri::win {

struct WinHttpCall::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    HINTERNET request = nullptr;
    bool closed = false;
    PeerCheck check;
    DWORD certificate_flags = 0;
    std::optional<std::string> refused;
    // The operation under way, and how it ended.
    bool pending = false;
    // One slot for the outcome, so operations must run one after another: a second run() would
    // reset what the first is waiting for.
    DWORD error = ERROR_SUCCESS;
    DWORD amount = 0;
    // Reads land here, not in the caller's memory, which may be gone by
    // the time a read that was given up completes.
    std::vector<char> buffer;

    // The first caller alone sees `closed` false and closes the handle. Waiters are woken before
    // that, and nothing of the State is touched after it, because the closing callback may release
    // the last reference.
    void close() {
        HINTERNET request_to_close = nullptr;
        {
            std::lock_guard lock(mutex);
            if (closed) return;
            closed = true;
            request_to_close = request;
        }
        changed.notify_all();
        // Outside the lock: the system client may call back right here.
        if (request_to_close) WinHttpCloseHandle(request_to_close);
    }

    void complete(DWORD code, DWORD bytes) {
        {
            std::lock_guard lock(mutex);
            pending = false;
            error = code;
            amount = bytes;
        }
        changed.notify_all();
    }
};

namespace {

using Holder = std::shared_ptr<WinHttpCall::State>;

// Without a context there is no State to report to, as when take() fails before setting one.
void CALLBACK on_status(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                        DWORD length) {
    auto* holder = reinterpret_cast<Holder*>(context);
    if (!holder) return;
    WinHttpCall::State& s = **holder;
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
            if (info && length >= sizeof(DWORD)) {
                std::lock_guard lock(s.mutex);
                // Reports add up: 0x1 followed by 0x8 leaves 0x9.
                s.certificate_flags |= *static_cast<const DWORD*>(info);
            }
            break;
        case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST: {
            if (!s.check) break;
            // Runs without the mutex, so the check may take its time. The refusal is stored before
            // close() wakes the waiter, which can then read it from refused().
            std::optional<std::string> refusal = s.check(handle);
            if (!refusal) break;
            {
                std::lock_guard lock(s.mutex);
                if (!s.refused) s.refused = std::move(refusal);
            }
            s.close();
            break;
        }
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            s.complete(ERROR_SUCCESS, 0);
            break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            s.complete(ERROR_SUCCESS, info ? *static_cast<const DWORD*>(info) : 0);
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            // For a finished read the byte count comes in `length`, while DATA_AVAILABLE puts it
            // behind `info`.
            s.complete(ERROR_SUCCESS, length);
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
            const auto* result = static_cast<const WINHTTP_ASYNC_RESULT*>(info);
            s.complete(result ? static_cast<DWORD>(result->dwError) : ERROR_WINHTTP_INTERNAL_ERROR,
                       0);
            break;
        }
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            // The last word on this handle: the state may go.
            delete holder;
            break;
        default:
            break;
    }
}

// Each group feeds a case of on_status(). Without the HANDLES group the closing notice would not
// arrive and the Holder would leak.
constexpr DWORD kNotified = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                            WINHTTP_CALLBACK_FLAG_SECURE_FAILURE |
                            WINHTTP_CALLBACK_FLAG_SEND_REQUEST | WINHTTP_CALLBACK_FLAG_HANDLES;

}  // namespace

Result<std::unique_ptr<WinHttpCall>> WinHttpCall::take(HINTERNET request, PeerCheck check) {
    auto state = std::make_shared<State>();
    state->request = request;
    state->check = std::move(check);
    // Made first, so that each failure return below closes `request` through the destructor: the
    // caller has given it up even when take() fails.
    std::unique_ptr<WinHttpCall> call(new WinHttpCall(state));
    if (WinHttpSetStatusCallback(request, on_status, kNotified, 0) ==
        WINHTTP_INVALID_STATUS_CALLBACK) {
        return fail("the HTTP library does not support the required options");
    }
    auto* holder = new Holder(state);
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(holder);
    if (!WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context))) {
        // The handle never received this context, so its closing callback cannot free the Holder.
        delete holder;
        return fail("the HTTP library does not support the required options");
    }
    call->context_ = context;
    return call;
}

WinHttpCall::~WinHttpCall() {
    state_->close();
}

HINTERNET WinHttpCall::handle() const {
    std::lock_guard lock(state_->mutex);
    return state_->request;
}

void WinHttpCall::close() {
    state_->close();
}

DWORD WinHttpCall::run(const std::function<BOOL()>& start, DWORD* amount) {
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (s.closed) return ERROR_WINHTTP_OPERATION_CANCELLED;
        // Set before `start`, since the completion can arrive on another thread before `start`
        // returns; set afterwards, it would erase that completion and the wait would not end.
        s.pending = true;
        s.error = ERROR_SUCCESS;
        s.amount = 0;
    }
    if (!start()) {
        // Read before taking the lock, which might change the thread's last error. A start that
        // fails at once gets no completion, so `pending` is cleared here.
        DWORD code = GetLastError();
        std::lock_guard lock(s.mutex);
        s.pending = false;
        return s.closed ? ERROR_WINHTTP_OPERATION_CANCELLED : code;
    }
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&] { return !s.pending || s.closed; });
    // Closing wins even over an operation that completed just before it, and `amount` is then left
    // alone.
    if (s.closed) return ERROR_WINHTTP_OPERATION_CANCELLED;
    if (amount) *amount = s.amount;
    return s.error;
}

DWORD WinHttpCall::send(const std::wstring& headers) {
    HINTERNET r = handle();
    return run(
        [&] {
            // A length of -1 lets WinHTTP measure the null-terminated headers itself. The context
            // is the one take() set, so the callbacks keep finding the Holder.
            return WinHttpSendRequest(
                r, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                headers.empty() ? 0 : static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0,
                context_);
        },
        nullptr);
}

DWORD WinHttpCall::receive() {
    HINTERNET r = handle();
    return run([&] { return WinHttpReceiveResponse(r, nullptr); }, nullptr);
}

// Success with an amount of 0 means the body has ended.
DWORD WinHttpCall::data_available(DWORD& amount) {
    HINTERNET r = handle();
    amount = 0;
    return run([&] { return WinHttpQueryDataAvailable(r, nullptr); }, &amount);
}

DWORD WinHttpCall::read(char* into, DWORD want, DWORD& got) {
    State& s = *state_;
    HINTERNET r = handle();
    got = 0;
    char* buffer = nullptr;
    {
        std::lock_guard lock(s.mutex);
        // Grows to the largest `want` and never shrinks: a read of 4096 and then one of 1024 leave
        // it at 4096.
        if (s.buffer.size() < want) s.buffer.resize(want);
        buffer = s.buffer.data();
    }
    DWORD read = 0;
    DWORD code = run([&] { return WinHttpReadData(r, buffer, want, nullptr); }, &read);
    if (code != ERROR_SUCCESS) return code;
    got = std::min(read, want);
    // Copied only after the read completed successfully, so `into` is untouched on an error or a
    // cancel.
    std::memcpy(into, buffer, got);
    return ERROR_SUCCESS;
}

DWORD WinHttpCall::certificate_flags() const {
    std::lock_guard lock(state_->mutex);
    return state_->certificate_flags;
}

std::optional<std::string> WinHttpCall::refused() const {
    std::lock_guard lock(state_->mutex);
    return state_->refused;
}

}  // namespace tamri::win
