// One WinHTTP request run asynchronously, so that the thread waiting on it
// can stop waiting at once: closing the request handle, which a cancel or a
// time limit does from any thread, ends the wait there and then, whatever
// the system client still does with the connection (a read blocked on a
// silent server would otherwise end only at its own time-out). What the
// system's callbacks touch lives as long as the handle, not as long as the
// caller, since they may still come after the caller has gone.
#pragma once

// windows.h first: the other system headers rely on its types.
#include <windows.h>

#include <winhttp.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace tamri::win {

class WinHttpCall {
  public:
    // Decides on the server before anything is sent (the TLS handshake is
    // done): a refusal text closes the request. Runs on a thread of the
    // system client.
    using PeerCheck = std::function<std::optional<std::string>(HINTERNET request)>;

    // Takes over `request`, opened on a session made with WINHTTP_FLAG_ASYNC.
    static Result<std::unique_ptr<WinHttpCall>> take(HINTERNET request, PeerCheck check);
    ~WinHttpCall();
    WinHttpCall(const WinHttpCall&) = delete;
    WinHttpCall& operator=(const WinHttpCall&) = delete;

    // The request, for the calls that answer at once (options, headers).
    HINTERNET handle() const;

    // Any thread, any number of times: closes the request; a wait under way
    // returns ERROR_WINHTTP_OPERATION_CANCELLED at once, and so does every
    // operation after it.
    void close();

    // Each waits for its operation and returns the system's error code,
    // ERROR_SUCCESS when it succeeded.
    DWORD send(const std::wstring& headers);
    DWORD receive();
    DWORD data_available(DWORD& amount);
    // Reads at most `want` bytes into `into`.
    DWORD read(char* into, DWORD want, DWORD& got);

    // What the handshake reported of the server's certificate.
    DWORD certificate_flags() const;
    // The peer check's refusal, if it refused.
    std::optional<std::string> refused() const;

    struct State;

  private:
    explicit WinHttpCall(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // Starts an operation with `start`; its end comes through the callback.
    DWORD run(const std::function<BOOL()>& start, DWORD* amount);

    std::shared_ptr<State> state_;
    DWORD_PTR context_ = 0;  // what the callbacks receive
};

}  // namespace tamri::win
