#include "platform/http.h"

// windows.h first: the other system headers rely on its types.
#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/http_body.h"
#include "base/http_status.h"
#include "base/url.h"
#include "platform/windows/wide_text_win.h"
#include "platform/windows/winhttp_call_win.h"

namespace tamri {
namespace {

// A dead or stalled server must not hold an update run forever, yet a slow
// line must still be able to fetch a large package. Resolving and connecting
// may take 30 s each. A transfer is given up when nothing at all arrives for
// 60 s (the system's receive time-out, which also bounds the wait for the
// headers), or when less than 60 bytes arrived in a 60 s window (our own
// count, checked whenever a read returns): the closest the system client
// comes to "below 1 byte/s for 60 s". The total time is the caller's to limit
// (HttpOptions::time_limit): a server that drips a byte now and then is never
// stalled.
constexpr int kResolveTimeoutMs = 30'000;
constexpr int kConnectTimeoutMs = 30'000;
constexpr int kSendTimeoutMs = 60'000;
constexpr int kReceiveTimeoutMs = 60'000;
constexpr auto kStallWindow = std::chrono::seconds(60);
constexpr std::size_t kStallMinBytes = 60;
constexpr DWORD kMaxRedirects = 10;

// One read never asks for more than this, so the size limit is never
// overshot by much.
constexpr DWORD kMaxReadChunk = 1024 * 1024;

struct InternetCloser {
    void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;
struct StoreCloser {
    void operator()(HCERTSTORE s) const { CertCloseStore(s, 0); }
};
using CertStore = std::unique_ptr<void, StoreCloser>;
struct CertFreer {
    void operator()(PCCERT_CONTEXT c) const { CertFreeCertificateContext(c); }
};
using CertContext = std::unique_ptr<const CERT_CONTEXT, CertFreer>;
struct ChainFreer {
    void operator()(PCCERT_CHAIN_CONTEXT c) const { CertFreeCertificateChain(c); }
};
using ChainContext = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFreer>;
// Strings the proxy functions hand over belong to us.
struct GlobalFreer {
    void operator()(wchar_t* p) const { GlobalFree(p); }
};
using GlobalString = std::unique_ptr<wchar_t, GlobalFreer>;

using win::from_wide;
using win::to_wide;

std::string system_text(DWORD code) {
    wchar_t* buffer = nullptr;
    HMODULE module = code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST
                         ? GetModuleHandleW(L"winhttp.dll")
                         : nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                  (module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    DWORD n =
        FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n != 0 && buffer) {
        text = from_wide(std::wstring_view(buffer, n));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                                 text.back() == '.')) {
            text.pop_back();
        }
    }
    if (buffer) LocalFree(buffer);
    if (text.empty()) text = "system error " + std::to_string(code);
    return text;
}

// Reads every certificate of a PEM file into a memory store.
Result<CertStore> read_certificates(const std::string& path) {
    std::ifstream in(std::filesystem::path(to_wide(path)), std::ios::binary);
    if (!in) return fail("cannot read the CA file " + path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail("cannot read the CA file " + path);

    CertStore store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!store) return fail("cannot create a certificate store: " + system_text(GetLastError()));
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    int count = 0;
    for (std::size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at)) {
        std::size_t end = text.find(kEnd, at);
        if (end == std::string::npos) break;
        end += kEnd.size();
        std::string_view block(text.data() + at, end - at);
        at = end;
        DWORD size = 0;
        if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                                  CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
            return fail("invalid certificate in the CA file " + path);
        }
        std::string der(size, '\0');
        if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                                  CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                                  &size, nullptr, nullptr) ||
            !CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING,
                                              reinterpret_cast<const BYTE*>(der.data()), size,
                                              CERT_STORE_ADD_USE_EXISTING, nullptr)) {
            return fail("invalid certificate in the CA file " + path);
        }
        ++count;
    }
    if (count == 0) return fail("no PEM certificate in the CA file " + path);
    return store;
}

struct UrlParts {
    bool https = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;  // path and query
};

Result<UrlParts> split_url(const std::wstring& url, const std::string& shown) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
        DWORD code = GetLastError();
        if (code == ERROR_WINHTTP_UNRECOGNIZED_SCHEME) {
            return fail("only https addresses are allowed: " + shown);
        }
        return fail("invalid address " + shown + ": " + system_text(code));
    }
    UrlParts out;
    out.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
    out.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    out.port = parts.nPort;
    out.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The query goes to the server, a fragment never does.
    std::wstring_view extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    out.path.append(extra.substr(0, extra.find(L'#')));
    if (out.path.empty()) out.path = L"/";
    return out;
}

// The host as the certificate names it: an IPv6 literal without brackets.
std::wstring certificate_host(std::wstring host) {
    if (host.size() >= 2 && host.front() == L'[' && host.back() == L']') {
        host = host.substr(1, host.size() - 2);
    }
    return host;
}

std::string certificate_problems(DWORD flags, const std::string& host) {
    struct Problem {
        DWORD flag;
        const char* text;
    };
    static constexpr Problem kProblems[] = {
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "the server's certificate has been revoked"},
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA,
         "the server's certificate is not issued by a trusted certificate authority"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID,
         "the server's certificate is not valid for "},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID,
         "the server's certificate has expired or is not yet valid"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE,
         "the server's certificate is not meant for a web server"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED,
         "the revocation of the server's certificate could not be checked"},
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "the server's certificate is not valid"},
        {WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR,
         "the secure connection to the server failed"},
    };
    std::string text;
    for (const Problem& p : kProblems) {
        if (!(flags & p.flag)) continue;
        if (!text.empty()) text += "; ";
        text += p.text;
        if (p.flag == WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) text += host;
    }
    if (text.empty()) text = "the server's certificate could not be verified";
    return text;
}

// WinHTTP's failures as texts that say what went wrong and with which host.
std::string request_error(DWORD code, const std::string& host, INTERNET_PORT port,
                          DWORD certificate_flags) {
    std::string where = host + " port " + std::to_string(port);
    // A refusal reported by its own code says the same as the flag of that problem.
    static constexpr std::pair<DWORD, DWORD> kCertificateErrors[] = {
        {ERROR_WINHTTP_SECURE_INVALID_CA, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA},
        {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID},
        {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID},
        {ERROR_WINHTTP_SECURE_CERT_REVOKED, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED},
        {ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE, WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE},
        {ERROR_WINHTTP_SECURE_INVALID_CERT, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT},
    };
    for (const auto& [error, flag] : kCertificateErrors) {
        if (code == error)
            return "TLS connection to " + where + " refused: " + certificate_problems(flag, host);
    }
    switch (code) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return "Could not resolve host: " + host;
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return "Failed to connect to " + where + ": no connection could be made";
        // Some systems pass on the socket's own code.
        case ERROR_WINHTTP_TIMEOUT:
        case WSAETIMEDOUT:
            return "No answer from " + where + " in time";
        case ERROR_WINHTTP_CONNECTION_ERROR:
        case WSAECONNRESET:
            return "The connection to " + where + " was reset";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return "The response from " + where + " could not be read";
        case ERROR_WINHTTP_SECURE_FAILURE:
            return "TLS connection to " + where +
                   " refused: " + certificate_problems(certificate_flags, host);
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
            // Some systems report a refused certificate this way too.
            return "TLS connection to " + where +
                   " failed: no secure channel could be set up (an untrusted or unsuitable "
                   "certificate, or no common TLS version)";
        default:
            return "Request to " + where + " failed: " + system_text(code);
    }
}

std::string chain_policy_problem(DWORD error, const std::string& host) {
    switch (error) {
        case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
            return certificate_problems(WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, host);
        case static_cast<DWORD>(CERT_E_EXPIRED):
            return certificate_problems(WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, host);
        case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
        case static_cast<DWORD>(CERT_E_CHAINING):
            return certificate_problems(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, host);
        case static_cast<DWORD>(CERT_E_WRONG_USAGE):
            return certificate_problems(WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, host);
        case static_cast<DWORD>(CRYPT_E_REVOKED):
            return certificate_problems(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, host);
        default:
            return "the server's certificate is not valid: " + system_text(error);
    }
}

// Trust in the system's store or in the extra anchors of the settings. The
// system client has already checked the certificate's name, dates and use;
// this repeats all of that and decides the one thing it was told to leave
// open: whether the chain ends at an anchor we trust.
class PeerCheck {
  public:
    explicit PeerCheck(CertStore anchors) : anchors_(std::move(anchors)) {}

    Result<void> verify(PCCERT_CONTEXT cert, const std::wstring& host) const {
        std::string shown = from_wide(host);
        // The private anchors first: the usual case when they are set. Their
        // verdict is the one reported, since the system's store is expected
        // not to know the host.
        DWORD error = anchored_error(cert, host);
        if (error == 0) return {};
        if (system_error(cert, host) == 0) return {};
        return fail("TLS connection to " + shown +
                    " refused: " + chain_policy_problem(error, shown));
    }

  private:
    using ChainResult = std::pair<ChainContext, DWORD>;

    // The chain of `cert` built by the system's engine with the
    // intermediates of `extra`; the error is the system's code when none
    // could be built.
    static ChainResult build_chain(PCCERT_CONTEXT cert, HCERTSTORE extra, DWORD flags) {
        static char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
        char* usages[] = {server_auth};
        CERT_CHAIN_PARA para{};
        para.cbSize = sizeof(para);
        para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
        para.RequestedUsage.Usage.cUsageIdentifier = 1;
        para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
        PCCERT_CHAIN_CONTEXT raw = nullptr;
        if (!CertGetCertificateChain(HCCE_CURRENT_USER, cert, nullptr, extra, &para, flags, nullptr,
                                     &raw)) {
            DWORD code = GetLastError();
            return {nullptr, code != 0 ? code : static_cast<DWORD>(CERT_E_CHAINING)};
        }
        return {ChainContext(raw), 0};
    }

    // The rules for a web server named `host`; `checks` may leave out the
    // trust in the root, never anything else.
    static DWORD ssl_policy_error(PCCERT_CHAIN_CONTEXT chain, const std::wstring& host,
                                  DWORD checks) {
        std::wstring name = host;
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
        ssl.cbSize = sizeof(ssl);
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.fdwChecks = checks;
        ssl.pwszServerName = name.data();
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof(policy);
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof(status);
        if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
            DWORD code = GetLastError();
            return code != 0 ? code : static_cast<DWORD>(CERT_E_CHAINING);
        }
        return status.dwError;
    }

    // The fault of a chain whose trust status names one beyond `allowed`.
    // Some systems' policy check passes a chain that does not reach a root
    // at all, so the status is read here, not left to the policy alone.
    static DWORD status_error(PCCERT_CHAIN_CONTEXT chain, const std::wstring& host, DWORD allowed) {
        DWORD status = chain->TrustStatus.dwErrorStatus & ~allowed;
        if (status == 0) return 0;
        if (DWORD named = ssl_policy_error(chain, host, 0); named != 0) return named;
        if (status & CERT_TRUST_IS_NOT_TIME_VALID) return static_cast<DWORD>(CERT_E_EXPIRED);
        if (status & CERT_TRUST_IS_REVOKED) return static_cast<DWORD>(CRYPT_E_REVOKED);
        if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) {
            return static_cast<DWORD>(CERT_E_WRONG_USAGE);
        }
        if (status & CERT_TRUST_IS_UNTRUSTED_ROOT) return static_cast<DWORD>(CERT_E_UNTRUSTEDROOT);
        return static_cast<DWORD>(CERT_E_CHAINING);
    }

    // 0 when the chain ends at the system's trusted roots.
    static DWORD system_error(PCCERT_CONTEXT cert, const std::wstring& host) {
        // The store of the server's certificate holds the intermediates the
        // server sent.
        auto [chain, error] = build_chain(cert, cert->hCertStore, 0);
        if (!chain) return error;
        if (DWORD faulty = status_error(chain.get(), host, 0); faulty != 0) return faulty;
        return ssl_policy_error(chain.get(), host, 0);
    }

    // 0 when the chain ends at one of our anchors. The system's engine
    // builds it with the anchors beside the server's intermediates and
    // calls it untrusted at the root, which is the only fault let through,
    // and only because that root is ours.
    DWORD anchored_error(PCCERT_CONTEXT cert, const std::wstring& host) const {
        CertStore extra(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
        if (!extra || !CertAddStoreToCollection(extra.get(), cert->hCertStore, 0, 0) ||
            !CertAddStoreToCollection(extra.get(), anchors_.get(), 0, 1)) {
            return GetLastError();
        }
        // Our anchors are on this machine: nothing to fetch from the network.
        auto [chain, error] = build_chain(cert, extra.get(), CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL);
        if (!chain) return error;
        if (chain->cChain != 1 || chain->rgpChain[0]->cElement == 0) {
            return static_cast<DWORD>(CERT_E_CHAINING);
        }
        const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
        PCCERT_CONTEXT top = simple->rgpElement[simple->cElement - 1]->pCertContext;
        PCCERT_CONTEXT anchor = CertFindCertificateInStore(anchors_.get(), X509_ASN_ENCODING, 0,
                                                           CERT_FIND_EXISTING, top, nullptr);
        if (!anchor) return static_cast<DWORD>(CERT_E_UNTRUSTEDROOT);
        CertFreeCertificateContext(anchor);
        // Expiry, a bad signature, a broken chain or a wrong use.
        if (DWORD faulty = status_error(chain.get(), host, CERT_TRUST_IS_UNTRUSTED_ROOT);
            faulty != 0) {
            return faulty;
        }
        return ssl_policy_error(chain.get(), host, SECURITY_FLAG_IGNORE_UNKNOWN_CA);
    }

    CertStore anchors_;
};

std::optional<std::wstring> query_header(HINTERNET request, DWORD what) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    value.resize(size / sizeof(wchar_t));
    return value;
}

bool has_line_break(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

// Stops a request under way from another thread, for the caller's cancel or
// at the time limit, by closing its call: the wait on it ends at once.
class Interrupter {
  public:
    enum class Why { None, Cancelled, TimeLimit };
    using Clock = std::chrono::steady_clock;

    explicit Interrupter(HttpTimeLimit limit) : limit_(limit) {
        set_limit(time_limit_for(limit_, std::nullopt, 0));
    }

    ~Interrupter() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
    }

    Interrupter(const Interrupter&) = delete;
    Interrupter& operator=(const Interrupter&) = delete;

    const HttpTimeLimit& time_limit() const { return limit_; }

    // The call a stop closes from now on, until detach(); false when the
    // request was stopped already.
    bool attach(win::WinHttpCall* call) {
        std::lock_guard lock(mutex_);
        call_ = call;
        return why_ == Why::None;
    }

    void detach() {
        std::lock_guard lock(mutex_);
        call_ = nullptr;
    }

    void interrupt(Why why) {
        std::lock_guard lock(mutex_);
        if (why_ == Why::None) why_ = why;
        close_locked();
    }

    Why why() const {
        std::lock_guard lock(mutex_);
        return why_;
    }

    std::chrono::milliseconds limit() const {
        std::lock_guard lock(mutex_);
        return current_;
    }

    // The request ends `limit` after it started; 0: no limit.
    void set_limit(std::chrono::milliseconds limit) {
        {
            std::lock_guard lock(mutex_);
            if (limit == current_) return;
            current_ = limit;
        }
        if (limit > std::chrono::milliseconds::zero() && !watchdog_.joinable()) {
            watchdog_ = std::thread([this] { watch(); });
        }
        wake_.notify_all();
    }

  private:
    void close_locked() {
        if (call_) call_->close();
    }

    void watch() {
        std::unique_lock lock(mutex_);
        while (!ending_) {
            if (current_ <= std::chrono::milliseconds::zero()) {
                wake_.wait(lock);
                continue;
            }
            auto deadline = started_ + current_;
            if (Clock::now() >= deadline) {
                if (why_ == Why::None) why_ = Why::TimeLimit;
                close_locked();
                return;
            }
            wake_.wait_until(lock, deadline);
        }
    }

    const HttpTimeLimit limit_;
    const Clock::time_point started_ = Clock::now();
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread watchdog_;
    std::chrono::milliseconds current_{0};
    win::WinHttpCall* call_ = nullptr;
    bool ending_ = false;
    Why why_ = Why::None;
};

// What the peer check of one request knows, on the system client's
// threads and, for the last check, on the requesting one.
struct PeerSeen {
    std::shared_ptr<const PeerCheck> peer_check;
    // The host being asked, as its certificate names it.
    std::wstring host;
    std::mutex mutex;
    // Certificates our own check accepted, so the final check after the
    // response does not repeat the work for the same peer.
    std::vector<std::string> verified;
};

std::string encoded(PCCERT_CONTEXT cert) {
    return std::string(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded);
}

CertContext server_certificate(HINTERNET request) {
    PCCERT_CONTEXT raw = nullptr;
    DWORD size = sizeof(raw);
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &raw, &size)) {
        return nullptr;
    }
    return CertContext(raw);
}

Result<void> verify_peer(PCCERT_CONTEXT cert, PeerSeen& seen) {
    std::string key = from_wide(seen.host) + '\n' + encoded(cert);
    {
        std::lock_guard lock(seen.mutex);
        if (std::ranges::find(seen.verified, key) != seen.verified.end()) return {};
    }
    auto verdict = seen.peer_check->verify(cert, seen.host);
    if (!verdict) return verdict;
    std::lock_guard lock(seen.mutex);
    seen.verified.push_back(std::move(key));
    return {};
}

// The TLS handshake is done and nothing is sent yet: an unverified peer
// gets nothing, the request is closed before it goes out. A request without
// a certificate yet is one to a proxy, which opens the tunnel; the server's
// own request comes after it.
win::WinHttpCall::PeerCheck check_before_sending(std::shared_ptr<PeerSeen> seen) {
    return [seen = std::move(seen)](HINTERNET request) -> std::optional<std::string> {
        CertContext cert = server_certificate(request);
        if (!cert) return std::nullopt;
        if (auto verdict = verify_peer(cert.get(), *seen); !verdict) return verdict.error().text;
        return std::nullopt;
    };
}

class WinHttpClient final : public HttpClient {
  public:
    WinHttpClient(HttpOptions options, std::shared_ptr<const PeerCheck> peer_check)
        : options_(std::move(options)), peer_check_(std::move(peer_check)) {}

    Result<void> open() {
        // The system's proxy settings, automatic configuration included.
        // Systems before Windows 8.1 lack this access type; there the proxy
        // is found for each request below.
        // Asynchronous, so that a cancel or the time limit ends a wait at
        // once (see WinHttpCall).
        session_.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                   WINHTTP_FLAG_ASYNC));
        if (!session_) {
            session_.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                       WINHTTP_FLAG_ASYNC));
            find_proxy_per_request_ = true;
        }
        if (!session_)
            return fail("could not start the HTTP client: " + system_text(GetLastError()));
        HINTERNET s = session_.get();

        DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
        if (!WinHttpSetOption(s, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols))) {
            // Systems without TLS 1.3 refuse the flag.
            protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
            if (!WinHttpSetOption(s, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                                  sizeof(protocols))) {
                return fail("could not require TLS 1.2: " + system_text(GetLastError()));
            }
        }
        if (!WinHttpSetTimeouts(s, kResolveTimeoutMs, kConnectTimeoutMs, kSendTimeoutMs,
                                kReceiveTimeoutMs)) {
            return fail("could not set the HTTP time-outs: " + system_text(GetLastError()));
        }
        DWORD headers_timeout = kReceiveTimeoutMs;
        WinHttpSetOption(s, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers_timeout,
                         sizeof(headers_timeout));
        return {};
    }

    Result<HttpResponse> get(const std::string& url,
                             const std::vector<HttpHeader>& headers) override {
        std::wstring header_block;
        for (const HttpHeader& header : headers) {
            if (has_line_break(header.name) || has_line_break(header.value)) {
                return fail("invalid HTTP header " + header.name);
            }
            header_block += to_wide(header.name + ": " + header.value) + L"\r\n";
        }
        // Redirects are followed here, not by the system client: that one
        // either hands a redirect from https to http back as if it were the
        // answer or fails without naming where it led, while every address
        // must be checked to be https and a refusal must say which it was.
        Interrupter interrupter(options_.time_limit);
        std::optional<CancelSignal::Hook> hook;
        if (options_.cancel) {
            hook.emplace(options_.cancel->on_cancel(
                [&interrupter] { interrupter.interrupt(Interrupter::Why::Cancelled); }));
            if (options_.cancel->cancelled()) return fail(kHttpCancelledText);
        }
        std::string current = url;
        std::string first_host;
        for (DWORD followed = 0;; ++followed) {
            auto hop = fetch(current, header_block, interrupter);
            // Whatever failed after a stop failed because of it.
            if (interrupter.why() != Interrupter::Why::None) {
                std::string why = stop_text(interrupter, current);
                if (!hop) return fail(why);
                if (!hop->location) {
                    hop->response.body_error = why;
                    return std::move(hop->response);
                }
                return fail(why);
            }
            if (!hop) return std::unexpected(hop.error());
            if (!hop->location) return std::move(hop->response);

            auto base = Url::parse(current);
            if (!base) return std::unexpected(base.error());
            if (followed == 0) first_host = base->hostname();
            auto next = Url::parse(*hop->location, &*base);
            if (!next) return std::unexpected(next.error());
            if (next->scheme() != "https") {
                return fail("Refused to follow a redirect from " + base->hostname() + " to " +
                            next->href() + ": only https is allowed");
            }
            if (followed == kMaxRedirects) {
                return fail("Too many redirects from " + first_host + " (more than " +
                            std::to_string(kMaxRedirects) + ")");
            }
            current = next->href();
        }
    }

  private:
    // The answer to one request, or where it redirects to.
    struct Hop {
        HttpResponse response;
        std::optional<std::string> location;
    };

    static std::string stop_text(const Interrupter& interrupter, const std::string& url) {
        if (interrupter.why() == Interrupter::Why::Cancelled) return kHttpCancelledText;
        auto parsed = Url::parse(url);
        std::string host = parsed ? parsed->hostname() : url;
        auto ms = interrupter.limit().count();
        return "The transfer from " + host + " did not finish within " +
               std::to_string((ms + 999) / 1000) + " seconds";
    }

    // A stop reaches the call only while it lives.
    struct Attached {
        Interrupter& interrupter;
        ~Attached() { interrupter.detach(); }
    };

    Result<Hop> fetch(const std::string& url, const std::wstring& header_block,
                      Interrupter& interrupter) {
        std::wstring wide_url = to_wide(url);
        auto parts = split_url(wide_url, url);
        if (!parts) return std::unexpected(parts.error());
        if (!parts->https) return fail("only https addresses are allowed: " + url);
        std::string host = from_wide(parts->host);

        InternetHandle connection(
            WinHttpConnect(session_.get(), parts->host.c_str(), parts->port, 0));
        if (!connection) return fail(request_error(GetLastError(), host, parts->port, 0));
        HINTERNET opened = WinHttpOpenRequest(connection.get(), L"GET", parts->path.c_str(),
                                              nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
        if (!opened) return fail(request_error(GetLastError(), host, parts->port, 0));
        std::shared_ptr<PeerSeen> seen;
        if (peer_check_) {
            seen = std::make_shared<PeerSeen>();
            seen->peer_check = peer_check_;
            seen->host = certificate_host(parts->host);
        }
        auto call = win::WinHttpCall::take(opened, seen ? check_before_sending(seen) : nullptr);
        if (!call) {
            WinHttpCloseHandle(opened);
            return std::unexpected(call.error());
        }
        HINTERNET r = (*call)->handle();
        Attached attached{interrupter};
        if (!interrupter.attach(call->get()))
            return fail(kHttpCancelledText);  // replaced by the caller

        if (auto set = configure(r, wide_url, seen != nullptr); !set) {
            return std::unexpected(set.error());
        }
        if (!header_block.empty() &&
            !WinHttpAddRequestHeaders(r, header_block.c_str(), static_cast<DWORD>(-1),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
            return fail("invalid HTTP header: " + system_text(GetLastError()));
        }

        DWORD code = (*call)->send(L"");
        if (code == ERROR_SUCCESS) code = (*call)->receive();
        if (auto refused = (*call)->refused())
            return fail(*refused);  // its handle is closed already
        if (code != ERROR_SUCCESS) {
            return fail(request_error(code, host, parts->port, (*call)->certificate_flags()));
        }
        // Nothing of the answer counts before its sender is verified; the
        // check before sending has normally done this already.
        if (seen) {
            CertContext cert = server_certificate(r);
            if (!cert) {
                return fail("TLS connection to " + host +
                            " refused: the server's certificate could not be read");
            }
            if (auto verdict = verify_peer(cert.get(), *seen); !verdict) {
                return std::unexpected(verdict.error());
            }
        }

        DWORD status = 0;
        DWORD size = sizeof(status);
        if (!WinHttpQueryHeaders(r, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                                 WINHTTP_NO_HEADER_INDEX)) {
            return fail(request_error(GetLastError(), host, parts->port, 0));
        }
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            if (auto location = query_header(r, WINHTTP_QUERY_LOCATION)) {
                return Hop{{}, from_wide(*location)};
            }
        }
        return Hop{read_response(**call, static_cast<int>(status), host, parts->port, interrupter),
                   std::nullopt};
    }

    Result<void> configure(HINTERNET r, const std::wstring& url, bool own_peer_check) {
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
        bool ok = WinHttpSetOption(r, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy)) &&
                  WinHttpSetOption(r, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof(disabled));
        if (ok && own_peer_check) {
            // The chain may end at an anchor that the system's store does not
            // hold; our callback decides that before anything is sent. Every
            // other check of the system client stays on.
            DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
            ok = WinHttpSetOption(r, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof(flags));
        }
        if (!ok) {
            return fail("the HTTP library does not support the required options: " +
                        system_text(GetLastError()));
        }
        if (find_proxy_per_request_) use_system_proxy(r, url);
        return {};
    }

    // The proxy of the user's settings for systems whose client cannot find
    // it by itself: automatic detection or a configuration script first,
    // then a named proxy. Without any, the request goes direct.
    void use_system_proxy(HINTERNET r, const std::wstring& url) {
        WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
        if (!WinHttpGetIEProxyConfigForCurrentUser(&user)) return;
        GlobalString script(user.lpszAutoConfigUrl);
        GlobalString named(user.lpszProxy);
        GlobalString bypass(user.lpszProxyBypass);
        if (user.fAutoDetect || script) {
            WINHTTP_AUTOPROXY_OPTIONS automatic{};
            if (user.fAutoDetect) {
                automatic.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
                automatic.dwAutoDetectFlags =
                    WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
            }
            if (script) {
                automatic.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
                automatic.lpszAutoConfigUrl = script.get();
            }
            automatic.fAutoLogonIfChallenged = TRUE;
            WINHTTP_PROXY_INFO found{};
            if (WinHttpGetProxyForUrl(session_.get(), url.c_str(), &automatic, &found)) {
                GlobalString found_proxy(found.lpszProxy);
                GlobalString found_bypass(found.lpszProxyBypass);
                WinHttpSetOption(r, WINHTTP_OPTION_PROXY, &found, sizeof(found));
                return;
            }
        }
        if (named) {
            WINHTTP_PROXY_INFO info{};
            info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
            info.lpszProxy = named.get();
            info.lpszProxyBypass = bypass.get();
            WinHttpSetOption(r, WINHTTP_OPTION_PROXY, &info, sizeof(info));
        }
    }

    // The answer with its whole body; a body that cannot be read to the end
    // is reported in `body_error`.
    HttpResponse read_response(win::WinHttpCall& call, int status, const std::string& host,
                               INTERNET_PORT port, Interrupter& interrupter) {
        HINTERNET r = call.handle();
        HttpResponse response;
        response.status = status;
        response.reason = std::string(standard_reason_phrase(response.status));
        if (response.reason.empty()) {
            if (auto text = query_header(r, WINHTTP_QUERY_STATUS_TEXT)) {
                response.reason = from_wide(*text);
            }
        }

        std::optional<std::uint64_t> announced;
        if (auto length = query_header(r, WINHTTP_QUERY_CONTENT_LENGTH)) {
            try {
                announced = std::stoull(from_wide(*length));
            } catch (...) {
                // A broken header is only a missing hint.
            }
        }
        const std::size_t cap = options_.max_body_bytes;
        std::string& body = response.body;
        reserve_body(body, announced, cap);
        // The limit grows with the announced length, or below with what
        // arrives when none is announced.
        const HttpTimeLimit& limit = interrupter.time_limit();
        interrupter.set_limit(time_limit_for(limit, announced, 0));
        if (options_.on_progress) options_.on_progress(0, announced);

        using Clock = std::chrono::steady_clock;
        auto window_start = Clock::now();
        std::size_t window_bytes = 0;
        for (;;) {
            DWORD available = 0;
            if (DWORD code = call.data_available(available); code != ERROR_SUCCESS) {
                response.body_error = body_error(code, host, port);
                return response;
            }
            if (available == 0) break;
            DWORD want = std::min(available, kMaxReadChunk);
            // Never more than one byte past the limit: that byte proves it.
            if (cap != 0)
                want = static_cast<DWORD>(std::min<std::size_t>(want, cap - body.size() + 1));
            std::size_t old = body.size();
            body.resize(old + want);
            DWORD got = 0;
            if (DWORD code = call.read(body.data() + old, want, got); code != ERROR_SUCCESS) {
                body.resize(old);
                response.body_error = body_error(code, host, port);
                return response;
            }
            body.resize(old + got);
            if (got == 0) break;
            if (cap != 0 && body.size() > cap) {
                body.resize(cap);
                response.body_error =
                    "the response body is larger than " + std::to_string(cap) + " bytes";
                return response;
            }
            if (!announced) interrupter.set_limit(time_limit_for(limit, std::nullopt, body.size()));
            if (options_.on_progress) options_.on_progress(body.size(), announced);
            window_bytes += got;
            auto now = Clock::now();
            if (now - window_start >= kStallWindow) {
                if (window_bytes < kStallMinBytes) {
                    response.body_error = "The transfer from " + host +
                                          " stalled: less than 1 byte per second arrived for "
                                          "60 seconds";
                    return response;
                }
                window_start = now;
                window_bytes = 0;
            }
        }
        if (announced && body.size() < *announced && status != 204 && status != 304) {
            response.body_error = "The connection to " + host + " closed after " +
                                  std::to_string(body.size()) + " of " +
                                  std::to_string(*announced) + " bytes of the response body";
        }
        return response;
    }

    static std::string body_error(DWORD code, const std::string& host, INTERNET_PORT port) {
        if (code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT) {
            return "The transfer from " + host + " stalled: nothing arrived for 60 seconds";
        }
        return request_error(code, host, port, 0);
    }

    HttpOptions options_;
    std::shared_ptr<const PeerCheck> peer_check_;
    InternetHandle session_;
    bool find_proxy_per_request_ = false;
};

}  // namespace

Result<std::unique_ptr<HttpClient>> make_http_client(const HttpOptions& options) {
    std::shared_ptr<const PeerCheck> peer_check;
    if (!options.extra_ca_file.empty()) {
        auto anchors = read_certificates(options.extra_ca_file);
        if (!anchors) return std::unexpected(anchors.error());
        peer_check = std::make_shared<const PeerCheck>(std::move(*anchors));
    }
    auto client = std::make_unique<WinHttpClient>(options, std::move(peer_check));
    if (auto opened = client->open(); !opened) return std::unexpected(opened.error());
    return std::unique_ptr<HttpClient>(std::move(client));
}

}  // namespace tamri
