#include "platform/http.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "base/http_status.h"

namespace tamri {
namespace {

// libcurl's global set-up is not safe to race with, so it runs exactly once.
Result<void> init_curl_once() {
    static std::once_flag once;
    static CURLcode code = CURLE_OK;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (code != CURLE_OK) return fail(curl_easy_strerror(code));
    return {};
}

// A dead or stalled server must not hold an update run forever, yet a slow
// line must still be able to fetch a large package: connecting may take up
// to 30 s, and a transfer is given up only after 60 s in a row in which less
// than one byte per second arrived. There is no limit on the total time.
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kLowSpeedBytesPerSecond = 1;
constexpr long kLowSpeedSeconds = 60;
constexpr long kMaxRedirects = 10;

// Content-Length is only a hint for reserving memory; a lying server must not
// make us allocate more than this up front.
constexpr curl_off_t kMaxReserve = 256L * 1024 * 1024;

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct X509Deleter {
    void operator()(X509* c) const { X509_free(c); }
};
struct BioDeleter {
    void operator()(BIO* b) const { BIO_free(b); }
};
using CertList = std::vector<std::unique_ptr<X509, X509Deleter>>;

Result<CertList> read_certificates(const std::string& path) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_file(path.c_str(), "r"));
    if (!bio) return fail("cannot read the CA file " + path);
    CertList certs;
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        certs.emplace_back(cert);
    }
    if (certs.empty()) return fail("no PEM certificate in the CA file " + path);
    return certs;
}

// State of one transfer, seen by libcurl's callbacks.
struct Transfer {
    CURL* handle = nullptr;
    std::size_t max_body = 0;
    HttpResponse response;
    bool reserved = false;
    bool too_large = false;
    // The header block being read; a redirect or interim response is
    // followed by another one.
    int block_status = 0;
    std::string block_reason;
    bool block_has_location = false;
    // True once the headers of the response that carries the body arrived.
    bool final_headers = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        t->block_status = 0;
        t->block_reason.clear();
        t->block_has_location = false;
        // "HTTP/1.1 404 Not Found" or "HTTP/2 404"
        auto sp = line.find(' ');
        if (sp != std::string_view::npos) {
            std::string_view rest = line.substr(sp + 1);
            int status = 0;
            std::size_t i = 0;
            for (; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i) {
                status = status * 10 + (rest[i] - '0');
            }
            t->block_status = status;
            if (i < rest.size() && rest[i] == ' ')
                t->block_reason = std::string(rest.substr(i + 1));
        }
    } else if (line.empty()) {
        int s = t->block_status;
        bool interim = s >= 100 && s < 200;
        bool redirect = s >= 300 && s < 400 && t->block_has_location;
        if (s != 0 && !interim && !redirect) {
            t->final_headers = true;
            t->response.reason = std::string(standard_reason_phrase(s));
            if (t->response.reason.empty()) t->response.reason = t->block_reason;
        }
    } else if (line.size() > 9 && std::equal(line.begin(), line.begin() + 9, "location:",
                                             [](char a, char b) { return (a | 0x20) == b; })) {
        t->block_has_location = true;
    }
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    std::string& body = t->response.body;
    if (t->max_body != 0 && body.size() + n > t->max_body) {
        t->too_large = true;
        return 0;  // makes libcurl stop with a write error
    }
    if (!t->reserved) {
        t->reserved = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0) {
            curl_off_t cap = t->max_body != 0 ? static_cast<curl_off_t>(t->max_body) : kMaxReserve;
            body.reserve(static_cast<std::size_t>(std::min({length, cap, kMaxReserve})));
        }
    }
    body.append(data, n);
    return n;
}

CURLcode on_ssl_context(CURL*, void* ssl_ctx, void* user) {
    auto* certs = static_cast<const CertList*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    for (const auto& cert : *certs) {
        // Adding a certificate that the store already holds is not an error.
        if (X509_STORE_add_cert(store, cert.get()) != 1) ERR_clear_error();
    }
    return CURLE_OK;
}

bool has_line_break(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

class CurlHttpClient final : public HttpClient {
  public:
    CurlHttpClient(HttpOptions options, CertList extra_certs)
        : options_(std::move(options)), extra_certs_(std::move(extra_certs)) {}

    Result<HttpResponse> get(const std::string& url,
                             const std::vector<HttpHeader>& headers) override {
        std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
        if (!handle) return fail("could not create an HTTP request");
        CURL* h = handle.get();

        std::unique_ptr<curl_slist, SlistDeleter> header_list;
        for (const HttpHeader& header : headers) {
            if (has_line_break(header.name) || has_line_break(header.value)) {
                return fail("invalid HTTP header " + header.name);
            }
            std::string line = header.name + ": " + header.value;
            curl_slist* next = curl_slist_append(header_list.get(), line.c_str());
            if (!next) return fail("out of memory");
            (void)header_list.release();
            header_list.reset(next);
        }

        Transfer t;
        t.handle = h;
        t.max_body = options_.max_body_bytes;
        char error_buffer[CURL_ERROR_SIZE] = {};

        bool ok =
            curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK &&
            // https only, also for every redirect: a redirect can never
            // downgrade the transfer to plain http.
            curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds) == CURLE_OK &&
            // Worker threads: no signals for name resolution time-outs.
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            // A proxy's CONNECT answer is not the server's response.
            curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get()) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &t) == CURLE_OK;
        if (ok && !extra_certs_.empty()) {
            ok = curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, on_ssl_context) == CURLE_OK &&
                 curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &extra_certs_) == CURLE_OK;
        }
        if (!ok) return fail("the HTTP library does not support the required options");

        CURLcode code = curl_easy_perform(h);
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            t.response.status = static_cast<int>(status);
            if (!t.final_headers) {
                t.response.reason = std::string(standard_reason_phrase(t.response.status));
            }
            return std::move(t.response);
        }

        std::string text;
        if (t.too_large) {
            text = "the response body is larger than " + std::to_string(t.max_body) + " bytes";
        } else {
            text = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
        }
        if (!t.final_headers) return fail(std::move(text));
        // The response arrived, its body did not arrive whole.
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        t.response.status = static_cast<int>(status);
        t.response.body_error = std::move(text);
        return std::move(t.response);
    }

  private:
    HttpOptions options_;
    CertList extra_certs_;
};

}  // namespace

Result<std::unique_ptr<HttpClient>> make_http_client(const HttpOptions& options) {
    if (auto r = init_curl_once(); !r) return std::unexpected(r.error());
    CertList certs;
    if (!options.extra_ca_file.empty()) {
        auto read = read_certificates(options.extra_ca_file);
        if (!read) return std::unexpected(read.error());
        certs = std::move(*read);
    }
    return std::unique_ptr<HttpClient>(new CurlHttpClient(options, std::move(certs)));
}

}  // namespace tamri
