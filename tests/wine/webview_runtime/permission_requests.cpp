/*
 * Answers a page's permission request from a text file beside the DLL, or else from the app, whose
 * answer may then be added to that file. ask_permission looks in the file first and raises the
 * event only when no line fits; a callback logs the outcome once it is final. Deferred requests
 * wait in a list per view, which permissions_at_close goes through to report those still open.
 */
#include "permission_requests.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "config.h"
#include "notifications.h"

namespace standin {
namespace {

constexpr wchar_t kProfileFile[] = L"webview-standin-permissions.txt";

std::string key(COREWEBVIEW2_PERMISSION_KIND kind, const std::wstring& uri) {
    return std::to_string(kind) + " " + narrow(origin_of(uri));
}

// The profile's kept answers, "<kind> <origin> <state>" a line, in the
// folder of the program, which a test's later run of it shares.
std::map<std::string, int> read_profile() {
    std::map<std::string, int> kept;
    std::ifstream in(std::filesystem::path(beside_dll(kProfileFile)));
    std::string kind, origin;
    // Reading stops at the first line that does not fit, and a file that is not there gives an
    // empty map. Of two lines with the same key the later one wins, so keep_in_profile can simply
    // append.
    int state = 0;
    while (in >> kind >> origin >> state) kept[kind + " " + origin] = state;
    return kept;
}

void keep_in_profile(const PermissionArgs& args) {
    std::ofstream out(std::filesystem::path(beside_dll(kProfileFile)), std::ios::app);
    out << key(args.kind(), args.uri()) << " " << args.state() << "\n";
}

// Requests raised and not decided yet, by view.
std::map<WebView*, std::vector<Ref<PermissionArgs>>>& undecided() {
    static std::map<WebView*, std::vector<Ref<PermissionArgs>>> open;  // UI thread only
    return open;
}

}  // namespace

HRESULT PermissionArgs::QueryInterface(REFIID riid, void** out) {
    // The first version of the runtime knows nothing of the later arguments.
    if (config().first_version)
        return query(
            static_cast<ICoreWebView2PermissionRequestedEventArgs*>(this), riid, out,
            {{&IID_IUnknown, this}, {&IID_ICoreWebView2PermissionRequestedEventArgs, this}});
    return query(static_cast<ICoreWebView2PermissionRequestedEventArgs*>(this), riid, out,
                 {{&IID_IUnknown, this},
                  {&IID_ICoreWebView2PermissionRequestedEventArgs, this},
                  {&IID_ICoreWebView2PermissionRequestedEventArgs2, this},
                  {&IID_ICoreWebView2PermissionRequestedEventArgs3, this}});
}

void ask_permission(WebView* view, COREWEBVIEW2_PERMISSION_KIND kind, const std::wstring& uri,
                    const std::function<void(PermissionArgs*)>& raise) {
    const std::string line = "permission " + std::to_string(kind) + " uri=" + narrow(uri);
    // Read anew for each request, so an answer appended a moment ago already counts.
    const auto profile = read_profile();
    if (auto kept = profile.find(key(kind, uri)); kept != profile.end()) {
        record(line + " state=" + std::to_string(kept->second) + " from the profile");
        return;
    }
    auto args = Ref<PermissionArgs>::adopt(new PermissionArgs(uri, kind));
    record("PermissionRequested " + std::to_string(kind) + " uri=" + narrow(uri));
    raise(args.get());
    // Without a deferral the request is decided as soon as the handlers have returned, so only
    // deferred ones need to be listed.
    if (args->deferred()) {
        record(line + " deferred");
        undecided()[view].push_back(args);
    }
    args->then([view, args, line] {
        // Drops the list's reference; the callback's own `args` keeps the object alive for the
        // lines below.
        std::erase_if(undecided()[view], [&](const auto& a) { return a.get() == args.get(); });
        record(line + " state=" + std::to_string(args->state()) +
               " saves=" + (args->saves_in_profile() ? "1" : "0"));
        // An undecided request leaves no line behind, so the next one asks the app again.
        if (args->saves_in_profile() && args->state() != COREWEBVIEW2_PERMISSION_STATE_DEFAULT)
            keep_in_profile(*args.get());
    });
}

void permissions_at_close(WebView* view) {
    auto it = undecided().find(view);
    if (it == undecided().end()) return;
    for (const auto& args : it->second)
        if (args->deferred())
            fault("a permission request for " + std::to_string(args->kind()) +
                  " was still deferred when its view closed");
    undecided().erase(it);
}

}  // namespace standin
