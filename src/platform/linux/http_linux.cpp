#include "platform/http.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

#include "base/http_body.h"
#include "base/http_status.h"
#include "platform/linux/gobject_ptr.h"

namespace tamri {
namespace {

// A dead or stalled server must not hold an update run forever, yet a slow
// line must still be able to fetch a large package: connecting (name lookup,
// proxy, TLS handshake) may take up to 30 s, and a request is given up only
// when fewer than 60 bytes arrived in the last 60 s. The total time is the
// caller's to limit (HttpOptions::time_limit): a server that drips a byte now
// and then is never stalled.
constexpr guint kConnectTimeoutSeconds = 30;
constexpr std::size_t kStallWindowSeconds = 60;
constexpr std::uint64_t kStallMinimumBytes = 60;
constexpr int kMaxRedirects = 10;
constexpr gsize kReadChunk = 64 * 1024;
constexpr auto kUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

bool has_line_break(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

bool is_https(GUri* uri) {
    return g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0;
}

bool is_followed_redirect(guint status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string certificate_problem(GTlsCertificateFlags errors, const std::string& host) {
    std::string why;
    auto add = [&](GTlsCertificateFlags flag, const char* text) {
        if (!(errors & flag)) return;
        if (!why.empty()) why += "; ";
        why += text;
    };
    add(G_TLS_CERTIFICATE_UNKNOWN_CA, "its issuer is not a trusted authority");
    if (errors & G_TLS_CERTIFICATE_BAD_IDENTITY) {
        if (!why.empty()) why += "; ";
        why += "it is not made out to " + host;
    }
    add(G_TLS_CERTIFICATE_NOT_ACTIVATED, "it is not valid yet");
    add(G_TLS_CERTIFICATE_EXPIRED, "it has expired");
    add(G_TLS_CERTIFICATE_REVOKED, "it has been revoked");
    add(G_TLS_CERTIFICATE_INSECURE, "it uses an insecure algorithm");
    if (why.empty()) why = "it could not be verified";
    return "the TLS certificate of " + host + " is not trusted: " + why;
}

// One GET with its redirects, run on the calling thread. libsoup sessions
// belong to the thread and main context they were made in, so each request
// gets a private context, pushed as the thread's default while it runs, and
// a session of its own; the caller's thread (a worker, or a CLI's main
// thread) only blocks in that context, never in the UI's.
class Request {
  public:
    Request(GTlsDatabase* extra_anchors, const HttpOptions& options)
        : extra_anchors_(extra_anchors),
          max_body_(options.max_body_bytes),
          time_limit_(options.time_limit),
          on_progress_(options.on_progress) {
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        // A cancel from another thread wakes this context through the
        // source; everything else about the stop happens here.
        abort_ = GObjectPtr<GCancellable>(g_cancellable_new());
        abort_source_ = g_cancellable_source_new(abort_.get());
        g_source_set_callback(abort_source_, G_SOURCE_FUNC(on_abort), this, nullptr);
        g_source_attach(abort_source_, context_);
        // The desktop's proxy settings (GNOME, KDE, the environment) come with
        // the default proxy resolver; the system's trust store with the
        // default TLS database.
        session_ = GObjectPtr<SoupSession>(soup_session_new());
        // The request carries exactly the caller's headers: no Accept-Encoding,
        // and the body arrives as the server sent it.
        soup_session_remove_feature_by_type(session_.get(), SOUP_TYPE_CONTENT_DECODER);
        // The limits above are ours alone, with their own texts; the library's
        // default idle time-out would cut in first.
        soup_session_set_timeout(session_.get(), 0);
    }

    ~Request() {
        stop_timer(connect_timer_);
        stop_timer(stall_timer_);
        stop_timer(limit_timer_);
        stop_timer(abort_source_);
        message_.reset();
        session_.reset();
        cancellable_.reset();
        // Let callbacks queued by the torn-down objects run before the
        // context goes.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // Interrupts get() from any thread.
    GCancellable* abort_handle() const { return abort_.get(); }

    Result<HttpResponse> get(const std::string& url, const std::vector<HttpHeader>& headers) {
        started_us_ = g_get_monotonic_time();
        schedule_time_limit(time_limit_for(time_limit_, std::nullopt, 0));
        GErrorHolder error;
        GUri* parsed = g_uri_parse(url.c_str(), kUriFlags, error.out());
        if (!parsed) return fail("invalid URL " + url + ": " + error.message());
        UriPtr uri(parsed);
        if (!is_https(uri.get())) return fail("only https is allowed, not " + url);

        for (int redirects = 0;; ++redirects) {
            auto sent = send(uri.get(), headers);
            if (!sent) return std::unexpected(sent.error());
            guint status = soup_message_get_status(message_.get());
            const char* location =
                soup_message_headers_get_one(soup_message_get_response_headers(message_.get()),
                                             "Location");
            if (!is_followed_redirect(status) || !location) return read_response(*sent);

            ignore_body(*sent);
            if (redirects == kMaxRedirects) {
                return fail("more than " + std::to_string(kMaxRedirects) + " redirects");
            }
            GErrorHolder bad;
            GUri* next = g_uri_parse_relative(uri.get(), location, kUriFlags, bad.out());
            if (!next) {
                return fail("invalid redirect location " + std::string(location) + ": " +
                            bad.message());
            }
            uri.reset(next);
            // A redirect can never downgrade the transfer to plain http.
            if (!is_https(uri.get())) {
                return fail("refused a redirect to " + uri_text(uri.get()) +
                            ": only https is allowed");
            }
        }
    }

  private:
    struct UriDeleter {
        void operator()(GUri* u) const { g_uri_unref(u); }
    };
    using UriPtr = std::unique_ptr<GUri, UriDeleter>;

    static std::string uri_text(GUri* uri) {
        char* s = g_uri_to_string(uri);
        std::string text(s);
        g_free(s);
        return text;
    }

    // Runs this thread's private context until `done` is set by a callback.
    // Starts an asynchronous call with the callback and data given to
    // `start`, and runs this request's context until it has finished. The
    // caller owns the result.
    template <typename Start>
    GAsyncResult* await(Start start) {
        GAsyncResult* result = nullptr;
        start(
            +[](GObject*, GAsyncResult* r, gpointer user) {
                *static_cast<GAsyncResult**>(user) = G_ASYNC_RESULT(g_object_ref(r));
            },
            &result);
        while (!result) g_main_context_iteration(context_, TRUE);
        return result;
    }

    // Sends the request; on success the response headers are in and the
    // body is ready to be read from the returned stream.
    Result<GObjectPtr<GInputStream>> send(GUri* uri, const std::vector<HttpHeader>& headers) {
        stop_timer(connect_timer_);
        stop_timer(stall_timer_);
        host_ = g_uri_get_host(uri);
        // Cancelled or out of time while the last redirect was dropped.
        if (stopped_ != Stop::None) return fail(failure_text(GErrorHolder()));
        cancellable_ = GObjectPtr<GCancellable>(g_cancellable_new());
        message_ = GObjectPtr<SoupMessage>(soup_message_new_from_uri(SOUP_METHOD_GET, uri));
        SoupMessage* msg = message_.get();
        soup_message_set_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
        SoupMessageHeaders* request_headers = soup_message_get_request_headers(msg);
        for (const HttpHeader& header : headers) {
            if (has_line_break(header.name) || has_line_break(header.value)) {
                return fail("invalid HTTP header " + header.name);
            }
            soup_message_headers_replace(request_headers, header.name.c_str(),
                                         header.value.c_str());
        }
        tls_errors_ = GTlsCertificateFlags(0);
        g_signal_connect(msg, "accept-certificate", G_CALLBACK(on_accept_certificate), this);
        g_signal_connect(msg, "network-event", G_CALLBACK(on_network_event), this);
        // A connection kept from an earlier request is already up.
        g_signal_connect(msg, "wrote-headers", G_CALLBACK(on_wrote_headers), this);
        connect_timer_ = add_timer(kConnectTimeoutSeconds, on_connect_timeout);

        GAsyncResult* result = await([&](GAsyncReadyCallback ready, gpointer data) {
            soup_session_send_async(session_.get(), msg, G_PRIORITY_DEFAULT, cancellable_.get(),
                                    ready, data);
        });
        GErrorHolder error;
        GInputStream* stream = soup_session_send_finish(session_.get(), result, error.out());
        g_object_unref(result);
        stop_timer(connect_timer_);
        if (!stream) return fail(failure_text(error));
        // Waiting for the body counts as a stall too, from here on.
        start_stall_watch();
        return GObjectPtr<GInputStream>(stream);
    }

    // Reads the body into the response; a failure after the headers arrived
    // is the response's `body_error`.
    Result<HttpResponse> read_response(GObjectPtr<GInputStream>& stream) {
        SoupMessage* msg = message_.get();
        HttpResponse response;
        response.status = static_cast<int>(soup_message_get_status(msg));
        response.reason = std::string(standard_reason_phrase(response.status));
        if (response.reason.empty()) {
            const char* phrase = soup_message_get_reason_phrase(msg);
            response.reason = phrase ? phrase : "";
        }
        SoupMessageHeaders* response_headers = soup_message_get_response_headers(msg);
        std::optional<std::uint64_t> announced;
        if (soup_message_headers_get_encoding(response_headers) == SOUP_ENCODING_CONTENT_LENGTH) {
            announced = static_cast<std::uint64_t>(
                soup_message_headers_get_content_length(response_headers));
            reserve_body(response.body, announced, max_body_);
        }
        // The limit grows with the announced length, or below with what
        // arrives when none is announced.
        std::chrono::milliseconds limit = time_limit_for(time_limit_, announced, 0);
        schedule_time_limit(limit);
        if (on_progress_) on_progress_(0, announced);

        std::string chunk(kReadChunk, '\0');
        bool whole = false;
        for (;;) {
            GAsyncResult* result = await([&](GAsyncReadyCallback ready, gpointer data) {
                g_input_stream_read_async(stream.get(), chunk.data(), chunk.size(),
                                          G_PRIORITY_DEFAULT, cancellable_.get(), ready, data);
            });
            GErrorHolder error;
            gssize n = g_input_stream_read_finish(stream.get(), result, error.out());
            g_object_unref(result);
            if (n < 0) {
                response.body_error = failure_text(error);
                break;
            }
            if (n == 0) {
                whole = true;
                break;
            }
            received_ += static_cast<std::uint64_t>(n);
            if (max_body_ != 0 && response.body.size() + static_cast<std::size_t>(n) > max_body_) {
                response.body_error =
                    "the response body is larger than " + std::to_string(max_body_) + " bytes";
                break;
            }
            response.body.append(chunk.data(), static_cast<std::size_t>(n));
            if (!announced) {
                auto grown = time_limit_for(time_limit_, std::nullopt, response.body.size());
                if (grown != limit) schedule_time_limit(limit = grown);
            }
            if (on_progress_) on_progress_(response.body.size(), announced);
        }
        // Normally the library reports a connection closed early itself.
        if (whole && announced && response.body.size() < *announced && response.status != 204 &&
            response.status != 304) {
            whole = false;
            response.body_error = "the connection to " + host_ + " closed after " +
                                  std::to_string(response.body.size()) + " of " +
                                  std::to_string(*announced) + " bytes of the response body";
        }
        if (whole) {
            stop_timer(stall_timer_);
            g_input_stream_close(stream.get(), nullptr, nullptr);
        } else {
            ignore_body(stream);
        }
        return response;
    }

    // A body not read to the end (a redirect's, one too large or broken) is
    // dropped with its connection: closing the stream would otherwise read
    // the rest, for as long as the server keeps sending.
    void ignore_body(GObjectPtr<GInputStream>& stream) {
        stop_timer(stall_timer_);
        g_cancellable_cancel(cancellable_.get());
        g_input_stream_close(stream.get(), nullptr, nullptr);
    }

    std::string failure_text(const GErrorHolder& error) const {
        switch (stopped_) {
        case Stop::ConnectTimeout:
            return "could not connect to " + host_ + " within " +
                   std::to_string(kConnectTimeoutSeconds) + " seconds";
        case Stop::Stalled:
            return "the transfer from " + host_ + " stalled: fewer than " +
                   std::to_string(kStallMinimumBytes) + " bytes arrived in " +
                   std::to_string(kStallWindowSeconds) + " seconds";
        case Stop::TimeLimit:
            return "the transfer from " + host_ + " did not finish within " + seconds_text(limit_) +
                   " seconds";
        case Stop::Cancelled:
            return kHttpCancelledText;
        case Stop::None:
            break;
        }
        if (tls_errors_ != 0) return certificate_problem(tls_errors_, host_);
        std::string text = error.message();
        // Name the host when the library's text does not, so a user can tell
        // which address failed.
        if (text.find(host_) == std::string::npos) text = host_ + ": " + text;
        return text;
    }

    // The system's store did not vouch for the certificate: it is accepted
    // only when the extra trust anchors make a valid chain for this host.
    static gboolean on_accept_certificate(SoupMessage*, GTlsCertificate* certificate,
                                          GTlsCertificateFlags errors, gpointer user) {
        auto* self = static_cast<Request*>(user);
        if (self->extra_anchors_) {
            GObjectPtr<GSocketConnectable> identity(
                g_network_address_new(self->host_.c_str(), 443));
            GTlsCertificateFlags extra = g_tls_database_verify_chain(
                self->extra_anchors_, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
                identity.get(), nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
            if (extra == 0) return TRUE;
            // Anchored there but faulty otherwise: name that fault, not the
            // issuer unknown to the system's store.
            if (!(extra & G_TLS_CERTIFICATE_UNKNOWN_CA)) errors = extra;
        }
        self->tls_errors_ = errors;
        return FALSE;
    }

    static void on_network_event(SoupMessage*, GSocketClientEvent event, GIOStream*,
                                 gpointer user) {
        if (event == G_SOCKET_CLIENT_COMPLETE) static_cast<Request*>(user)->connected();
    }

    static void on_wrote_headers(SoupMessage*, gpointer user) {
        static_cast<Request*>(user)->connected();
    }

    void connected() {
        if (connect_timer_ == nullptr) return;
        stop_timer(connect_timer_);
        start_stall_watch();
    }

    static gboolean on_connect_timeout(gpointer user) {
        auto* self = static_cast<Request*>(user);
        self->connect_timer_source_gone();
        self->stop(Stop::ConnectTimeout);
        return G_SOURCE_REMOVE;
    }

    void start_stall_watch() {
        if (stall_timer_ != nullptr) return;
        window_.fill(received_);
        ticks_ = 0;
        stall_timer_ = add_timer(1, on_stall_tick);
    }

    static gboolean on_stall_tick(gpointer user) {
        auto* self = static_cast<Request*>(user);
        std::size_t slot = self->ticks_ % kStallWindowSeconds;
        std::uint64_t window_start = self->window_[slot];
        self->window_[slot] = self->received_;
        ++self->ticks_;
        if (self->ticks_ >= kStallWindowSeconds &&
            self->received_ - window_start < kStallMinimumBytes) {
            g_source_unref(std::exchange(self->stall_timer_, nullptr));
            self->stop(Stop::Stalled);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }

    static gboolean on_abort(GCancellable*, gpointer user) {
        auto* self = static_cast<Request*>(user);
        g_source_unref(std::exchange(self->abort_source_, nullptr));
        self->stop(Stop::Cancelled);
        return G_SOURCE_REMOVE;
    }

    // The whole request ends `limit` after it started (none for 0).
    void schedule_time_limit(std::chrono::milliseconds limit) {
        stop_timer(limit_timer_);
        limit_ = limit;
        if (limit <= std::chrono::milliseconds::zero()) return;
        gint64 elapsed_ms = (g_get_monotonic_time() - started_us_) / 1000;
        gint64 left_ms = std::max<gint64>(0, limit.count() - elapsed_ms);
        GSource* source = g_timeout_source_new(
            static_cast<guint>(std::min<gint64>(left_ms, std::numeric_limits<guint>::max())));
        g_source_set_callback(source, on_time_limit, this, nullptr);
        g_source_attach(source, context_);
        limit_timer_ = source;
    }

    static gboolean on_time_limit(gpointer user) {
        auto* self = static_cast<Request*>(user);
        g_source_unref(std::exchange(self->limit_timer_, nullptr));
        self->stop(Stop::TimeLimit);
        return G_SOURCE_REMOVE;
    }

    static std::string seconds_text(std::chrono::milliseconds limit) {
        return std::to_string((limit.count() + 999) / 1000);
    }

    enum class Stop { None, ConnectTimeout, Stalled, TimeLimit, Cancelled };

    void stop(Stop why) {
        if (stopped_ == Stop::None) stopped_ = why;
        if (cancellable_) g_cancellable_cancel(cancellable_.get());
    }

    GSource* add_timer(guint seconds, GSourceFunc callback) {
        GSource* source = g_timeout_source_new_seconds(seconds);
        g_source_set_callback(source, callback, this, nullptr);
        g_source_attach(source, context_);
        return source;
    }

    void connect_timer_source_gone() { g_source_unref(std::exchange(connect_timer_, nullptr)); }

    static void stop_timer(GSource*& source) {
        if (source == nullptr) return;
        g_source_destroy(source);
        g_source_unref(std::exchange(source, nullptr));
    }

    GTlsDatabase* extra_anchors_;
    std::size_t max_body_;
    HttpTimeLimit time_limit_;
    std::function<void(std::uint64_t, std::optional<std::uint64_t>)> on_progress_;
    GMainContext* context_ = nullptr;
    GObjectPtr<GCancellable> abort_;
    GSource* abort_source_ = nullptr;
    GSource* limit_timer_ = nullptr;
    gint64 started_us_ = 0;
    std::chrono::milliseconds limit_{0};
    GObjectPtr<GCancellable> cancellable_;
    GObjectPtr<SoupSession> session_;
    GObjectPtr<SoupMessage> message_;
    std::string host_;
    GTlsCertificateFlags tls_errors_ = GTlsCertificateFlags(0);
    Stop stopped_ = Stop::None;
    GSource* connect_timer_ = nullptr;
    GSource* stall_timer_ = nullptr;
    std::uint64_t received_ = 0;
    // Bytes received so far, as seen at each of the last 60 one-second ticks.
    std::array<std::uint64_t, kStallWindowSeconds> window_{};
    std::size_t ticks_ = 0;
};

class SoupHttpClient final : public HttpClient {
  public:
    SoupHttpClient(HttpOptions options, GObjectPtr<GTlsDatabase> extra_anchors)
        : options_(std::move(options)), extra_anchors_(std::move(extra_anchors)) {}

    Result<HttpResponse> get(const std::string& url,
                             const std::vector<HttpHeader>& headers) override {
        Request request(extra_anchors_.get(), options_);
        std::optional<CancelSignal::Hook> hook;
        if (options_.cancel) {
            hook.emplace(options_.cancel->on_cancel(
                [abort = request.abort_handle()] { g_cancellable_cancel(abort); }));
            if (options_.cancel->cancelled()) return fail(kHttpCancelledText);
        }
        return request.get(url, headers);
    }

  private:
    HttpOptions options_;
    GObjectPtr<GTlsDatabase> extra_anchors_;
};

Result<GObjectPtr<GTlsDatabase>> read_anchors(const std::string& path) {
    GErrorHolder error;
    GList* certs = g_tls_certificate_list_new_from_file(path.c_str(), error.out());
    if (error.error) return fail("cannot read the CA file " + path);
    bool any = certs != nullptr;
    g_list_free_full(certs, g_object_unref);
    if (!any) return fail("no PEM certificate in the CA file " + path);
    GTlsDatabase* db = g_tls_file_database_new(path.c_str(), error.out());
    if (!db) return fail("cannot read the CA file " + path + ": " + error.message());
    return GObjectPtr<GTlsDatabase>(db);
}

}  // namespace

Result<std::unique_ptr<HttpClient>> make_http_client(const HttpOptions& options) {
    if (!g_tls_backend_supports_tls(g_tls_backend_get_default())) {
        return fail("TLS is not available: the GIO TLS module (glib-networking) is missing");
    }
    GObjectPtr<GTlsDatabase> anchors;
    if (!options.extra_ca_file.empty()) {
        auto read = read_anchors(options.extra_ca_file);
        if (!read) return std::unexpected(read.error());
        anchors = std::move(*read);
    }
    return std::unique_ptr<HttpClient>(new SoupHttpClient(options, std::move(anchors)));
}

}  // namespace tamri
