// A scripted HttpClient: answers by URL and records every request.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/http.h"

namespace tamri {

struct FakeHttpRequest {
    std::string url;
    std::vector<HttpHeader> headers;
};

class FakeHttp {
  public:
    // Unscripted URLs fail like an unreachable host.
    std::map<std::string, Result<HttpResponse>> answers;
    std::vector<FakeHttpRequest> requests;
    std::vector<HttpOptions> clients_made;

    // A factory for code that builds its own client.
    auto factory() {
        return [this](const HttpOptions& options) -> Result<std::unique_ptr<HttpClient>> {
            clients_made.push_back(options);
            return std::unique_ptr<HttpClient>(new Client(*this));
        };
    }

    static HttpResponse response(int status, std::string body) {
        HttpResponse r;
        r.status = status;
        r.body = std::move(body);
        return r;
    }

  private:
    class Client final : public HttpClient {
      public:
        explicit Client(FakeHttp& fake) : fake_(fake) {}
        Result<HttpResponse> get(const std::string& url,
                                 const std::vector<HttpHeader>& headers) override {
            fake_.requests.push_back({url, headers});
            auto it = fake_.answers.find(url);
            if (it == fake_.answers.end()) return fail("Could not resolve host: " + url);
            return it->second;
        }

      private:
        FakeHttp& fake_;
    };
};

}  // namespace tamri
