#include "tls_server.h"

#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace tamri::testing {
namespace {

void run(const std::string& command) {
    std::string quiet = command + " >/dev/null 2>&1";
    if (std::system(quiet.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

void write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tamri-test-XXXXXX").string();
    // mkdtemp puts the real name over the X characters in place, so the pattern then holds the
    // folder's path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

const TestPki& test_pki() {
    // Must come before the certificates, which are written into it. Both are made once and last
    // until the process exits.
    static TempFolder folder;
    static const TestPki pki = [] {
        const std::string d = folder.path();
        TestPki p{d + "/ca.pem", d + "/server.pem", d + "/server.key", d + "/other-ca.pem"};
        // With -nodes the keys are not encrypted, so openssl asks for no passphrase.
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        run("openssl req -x509 " + ec + " -keyout " + d + "/ca.key -out " + p.ca_file +
            " -days 2 -subj /CN=tamri-test-ca -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign");
        // This authority has the same subject name as the first but another key, so only checking
        // the signature can tell them apart.
        run("openssl req -x509 " + ec + " -keyout " + d + "/other-ca.key -out " + p.other_ca_file +
            " -days 2 -subj /CN=tamri-test-ca -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign");
        run("openssl req " + ec + " -keyout " + p.key_file + " -out " + d +
            "/server.csr -subj /CN=127.0.0.1");
        write_file(d + "/ext.cnf",
                   "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                   "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1\n");
        run("openssl x509 -req -in " + d + "/server.csr -CA " + p.ca_file + " -CAkey " + d +
            "/ca.key -CAcreateserial -days 2 -extfile " + d + "/ext.cnf -out " + p.cert_file);
        return p;
    }();
    return pki;
}

struct TlsServer::Impl {
    httplib::SSLServer server{test_pki().cert_file.c_str(), test_pki().key_file.c_str()};
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::string, Route> routes;
    std::vector<SeenRequest> seen;
    // Atomic because a slow body reads it without holding the mutex.
    std::atomic<bool> stopping{false};
};

TlsServer::TlsServer() : impl_(std::make_unique<Impl>()) {
    if (!impl_->server.is_valid()) throw std::runtime_error("TLS server set-up failed");
    // The plain pointer stays valid because the destructor joins the server thread before the Impl
    // is freed.
    impl_->server.Get(".*", [impl = impl_.get()](const httplib::Request& req,
                                                 httplib::Response& res) {
        Route route;
        {
            std::lock_guard lock(impl->mutex);
            // Recorded before the lookup, so requests answered with 404 are seen too. The target
            // keeps its query, while routes are matched by path alone.
            impl->seen.push_back(
                {req.target, req.get_header_value("Accept"), req.get_header_value("User-Agent")});
            auto it = impl->routes.find(req.path);
            if (it == impl->routes.end()) {
                res.status = 404;
                return;
            }
            // Copied so that the answer is built without the lock and a later route() call cannot
            // change it midway.
            route = it->second;
        }
        res.status = route.status;
        if (!route.location.empty()) res.set_header("Location", route.location);
        if (route.drip_ms != 0) {
            // Holds its own copy of the body, because it runs after this handler has returned.
            // Each byte waits drip_ms first: 10 bytes at 100 ms take at least a second.
            auto drip = [impl, body = route.body, ms = route.drip_ms](size_t offset,
                                                                      httplib::DataSink& sink) {
                // Needed for a chunked body, which has no length to tell the server when to stop.
                if (offset >= body.size()) {
                    sink.done();
                    return true;
                }
                // In slices, so a stopping server is not held up.
                auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
                while (std::chrono::steady_clock::now() < until) {
                    if (impl->stopping) return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                // A client that has gone makes the write fail: stop then.
                return sink.write(body.data() + offset, 1);
            };
            if (route.announce_length) {
                res.set_content_provider(route.body.size(), route.content_type,
                                         [drip](size_t offset, size_t, httplib::DataSink& sink) {
                                             return drip(offset, sink);
                                         });
            } else {
                res.set_chunked_content_provider(route.content_type, drip);
            }
            return;
        }
        // Zero means the body is not cut. A 204 answer must not carry a body.
        if (route.break_after == 0) {
            if (route.status != 204) res.set_content(route.body, route.content_type);
            return;
        }
        // Announces the full length but sends only the first part: with 10 bytes and a cut at 4,
        // the first call writes 4 and the next, at offset 4, hangs up. The cut must not exceed the
        // body's size, since the write length comes from it.
        res.set_content_provider(route.body.size(), route.content_type,
                                 [body = route.body, cut = route.break_after](
                                     size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset >= cut)
                                         return false;  // hang up with the body incomplete
                                     sink.write(body.data() + offset, cut - offset);
                                     return true;
                                 });
    });
    // Binding before the thread starts makes the port known to url() by the time the constructor
    // returns.
    port_ = impl_->server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    // stop() only works on a running server: wait until it runs.
    while (!impl_->server.is_running()) std::this_thread::yield();
}

TlsServer::~TlsServer() {
    // Set first, so that a slow body gives up within about 20 ms and does not delay the join.
    impl_->stopping = true;
    impl_->server.stop();
    impl_->thread.join();
}

std::string TlsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void TlsServer::route(const std::string& path, Route route) {
    std::lock_guard lock(impl_->mutex);
    // Replaces an earlier route for the same path.
    impl_->routes[path] = std::move(route);
}

std::vector<SeenRequest> TlsServer::seen() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->seen;
}

}  // namespace tamri::testing
