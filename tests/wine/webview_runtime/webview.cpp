/*
 * Plays the pages of a web view: it turns the app's calls, and the doings of an imagined page or
 * user, into the events the app's handlers expect, and logs them. A navigation travels through
 * start(), leave_document(), starting() and fetch(), then loaded() or failed(), and ends in
 * completed(); posted messages separate the main stages and a worker thread does the network
 * requests. active_ holds the id of the navigation under way, and late stages drop out when theirs
 * no longer matches. An Environment makes Controllers, a Controller makes its WebView, and closing
 * either the controller or the browser process closes the view.
 */
#include "webview.h"

#include <cstdlib>
#include <cwchar>
#include <optional>
#include <set>
#include <thread>

#include "config.h"
#include "cookie_manager.h"

namespace standin {
namespace {

// The views whose objects still exist, closed ones included, since the destructor and not close()
// takes them out. A fetch worker carries a bare pointer, and the task it posts back looks the
// pointer up here before using it.
std::set<WebView*>& open_views() {
    static std::set<WebView*> views;  // UI thread only
    return views;
}
// The view created last, until it closes or is destroyed. It then becomes null; an older view that
// is still open does not take its place. g_current_controller follows the same rule, except that
// Close() alone does not reset it.
WebView* g_current_view = nullptr;
Controller* g_current_controller = nullptr;
// Shared by all views and raised before use, so the first id is 1 and 0 can mean "no navigation"
// in active_. Because ids do not repeat between views, a late fetch result cannot match a
// different view that was created at the same address.
UINT64 g_navigation_ids = 0;

std::string n(const std::wstring& text) {
    return narrow(text);
}

std::wstring scheme_of(const std::wstring& uri) {
    size_t colon = uri.find(L':');
    if (colon == std::wstring::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i) {
        wchar_t c = uri[i];
        bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                  (i > 0 && ((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.'));
        if (!ok) return {};
    }
    std::wstring scheme = uri.substr(0, colon);
    for (wchar_t& c : scheme) c = static_cast<wchar_t>(towlower(c));
    return scheme;
}

// The wildcard match of resource filters: '*' stands for any run of characters.
bool matches(std::wstring_view pattern, std::wstring_view text) {
    // An exhausted pattern matches only exhausted text, which is what makes the match cover the
    // whole address and not just its beginning. The comparison ignores case, and '*' is the one
    // special character: a '?' stands for itself.
    if (pattern.empty()) return text.empty();
    if (pattern[0] == L'*') {
        // Tries the rest of the pattern on each suffix, up to and including the empty one, so a
        // trailing '*' also matches nothing at all. For "a*c" on "abc" the star first tries "bc",
        // which fails, then "c", which matches.
        for (size_t i = 0; i <= text.size(); ++i)
            if (matches(pattern.substr(1), text.substr(i))) return true;
        return false;
    }
    return !text.empty() && towlower(pattern[0]) == towlower(text[0]) &&
           matches(pattern.substr(1), text.substr(1));
}

// A plain search for the first lower-case title element without attributes; no markup is parsed
// and entities stay as written. A missing opening or closing tag gives an empty title.
std::wstring title_of(const std::string& body) {
    size_t start = body.find("<title>");
    if (start == std::string::npos) return {};
    // Steps over the 7 characters of the opening tag. In "<title>Hi</title>" start goes from 0 to
    // 7, the closing tag is found at 9, and the 2 characters between them are the title.
    start += 7;
    size_t end = body.find("</title>", start);
    if (end == std::string::npos) return {};
    return wide(body.substr(start, end - start));
}

const char* dialog_kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT:
            return "alert";
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
            return "confirm";
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT:
            return "prompt";
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD:
            return "beforeunload";
    }
    return "?";
}

// What calls return once their view, controller or browser process has ended, so the app gets a
// failure code to handle where a live object would have answered.
const HRESULT kClosed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

}  // namespace

WebView* current_view() {
    return g_current_view;
}
Controller* current_controller() {
    return g_current_controller;
}

// --- WebView -----------------------------------------------------------------

WebView::WebView(Environment* environment, Controller* controller)
    : counted_("WebView"),
      environment_(environment),
      controller_(controller),
      settings_(Ref<Settings>::adopt(new Settings)) {
    // Objects start with a reference count of one, which belongs to whoever called new; the
    // controller adopts it. That is why new settings above are adopted too: a plain Ref would add
    // a second reference that nothing drops.
    open_views().insert(this);
    environment_->view_opened(this);
    g_current_view = this;
}

WebView::~WebView() {
    drop_frames();
    open_views().erase(this);
    if (g_current_view == this) g_current_view = nullptr;
}

// May be called repeatedly, and from inside one of the view's own handlers: closed_ is set first,
// so a nested call returns at once. Event::raise walks a copy of its list, so clearing the lists
// here does not disturb a raise in progress, though the handlers left in that copy still run.
void WebView::close() {
    if (closed_) return;
    closed_ = true;
    record("view closed");
    environment_->view_closed(this);
    // The runtime lets the app's handlers go once the view is closed.
    navigation_starting_.clear();
    frame_navigation_starting_.clear();
    content_loading_.clear();
    navigation_completed_.clear();
    frame_navigation_completed_.clear();
    script_dialog_opening_.clear();
    permission_requested_.clear();
    process_failed_.clear();
    web_message_received_.clear();
    new_window_requested_.clear();
    web_resource_requested_.clear();
    source_changed_.clear();
    history_changed_.clear();
    title_changed_.clear();
    full_screen_changed_.clear();
    window_close_requested_.clear();
    frame_created_.clear();
    download_starting_.clear();
    screen_capture_starting_.clear();
    notification_received_.clear();
    context_menus_.clear();
    permissions_at_close(this);
    drop_frames();
    if (g_current_view == this) g_current_view = nullptr;
}

// The gate of the interface methods: it checks the thread first, then whether the view is closed,
// and logs a late call by name so that a test can see the app using a view it has lost.
HRESULT WebView::usable(const char* method) {
    entered("WebView", method);
    if (closed_) {
        record(std::string("call on a closed view: ") + method);
        return kClosed;
    }
    return S_OK;
}

// Leaves the calling method with the error when the view is closed. It has to come before the
// checks of arguments, so that a closed view answers kClosed even for a null pointer.
#define STANDIN_USABLE(method) \
    if (HRESULT hr = usable(method); FAILED(hr)) return hr

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
    STANDIN_USABLE("get_Settings");
    if (!settings) return E_POINTER;
    *settings = settings_.get();
    (*settings)->AddRef();
    return S_OK;
}

HRESULT WebView::get_Source(LPWSTR* uri) {
    STANDIN_USABLE("get_Source");
    return copy_out(source_, uri);
}

HRESULT WebView::Navigate(LPCWSTR uri) {
    STANDIN_USABLE("Navigate");
    std::wstring target = uri ? uri : L"";
    record("Navigate " + n(target));
    // Refuses an address without a scheme, or with nothing after the colon: "http:" has 5
    // characters, the scheme's 4 plus 1. A null address became an empty string above and is
    // refused here as well, after it was logged.
    if (scheme_of(target).empty() || target.size() == scheme_of(target).size() + 1)
        return E_INVALIDARG;
    // Navigations the app starts count as the user's.
    start(std::move(target), true, -1);
    return S_OK;
}

HRESULT WebView::NavigateToString(LPCWSTR) {
    return unmodelled("WebView", "NavigateToString");
}

// Writes the add_ and remove_ pair of one event. Adding is refused on a closed view, but removing
// checks just the thread, so an app that unregisters during its own shutdown still gets S_OK. By
// then close() has emptied the list and there is nothing left to erase.
#define STANDIN_EVENT(Name, member, Handler)                             \
    HRESULT WebView::add_##Name(Handler* h, EventRegistrationToken* t) { \
        STANDIN_USABLE("add_" #Name);                                    \
        return member.add(h, t);                                         \
    }                                                                    \
    HRESULT WebView::remove_##Name(EventRegistrationToken t) {           \
        entered("WebView", "remove_" #Name);                             \
        return member.remove(t);                                         \
    }

STANDIN_EVENT(NavigationStarting, navigation_starting_, ICoreWebView2NavigationStartingEventHandler)
STANDIN_EVENT(ContentLoading, content_loading_, ICoreWebView2ContentLoadingEventHandler)
STANDIN_EVENT(NavigationCompleted, navigation_completed_,
              ICoreWebView2NavigationCompletedEventHandler)
STANDIN_EVENT(FrameNavigationStarting, frame_navigation_starting_,
              ICoreWebView2NavigationStartingEventHandler)
STANDIN_EVENT(FrameNavigationCompleted, frame_navigation_completed_,
              ICoreWebView2NavigationCompletedEventHandler)
STANDIN_EVENT(ScriptDialogOpening, script_dialog_opening_,
              ICoreWebView2ScriptDialogOpeningEventHandler)
STANDIN_EVENT(PermissionRequested, permission_requested_,
              ICoreWebView2PermissionRequestedEventHandler)
STANDIN_EVENT(ProcessFailed, process_failed_, ICoreWebView2ProcessFailedEventHandler)
STANDIN_EVENT(ScreenCaptureStarting, screen_capture_starting_,
              ICoreWebView2ScreenCaptureStartingEventHandler)
STANDIN_EVENT(WebMessageReceived, web_message_received_,
              ICoreWebView2WebMessageReceivedEventHandler)
STANDIN_EVENT(NewWindowRequested, new_window_requested_,
              ICoreWebView2NewWindowRequestedEventHandler)
STANDIN_EVENT(WebResourceRequested, web_resource_requested_,
              ICoreWebView2WebResourceRequestedEventHandler)
STANDIN_EVENT(SourceChanged, source_changed_, ICoreWebView2SourceChangedEventHandler)
STANDIN_EVENT(HistoryChanged, history_changed_, ICoreWebView2HistoryChangedEventHandler)
STANDIN_EVENT(DocumentTitleChanged, title_changed_, ICoreWebView2DocumentTitleChangedEventHandler)
// The model's pages never ask to close their window.
STANDIN_EVENT(ContainsFullScreenElementChanged, full_screen_changed_,
              ICoreWebView2ContainsFullScreenElementChangedEventHandler)
STANDIN_EVENT(WindowCloseRequested, window_close_requested_,
              ICoreWebView2WindowCloseRequestedEventHandler)
#undef STANDIN_EVENT

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) {
    // The script is counted and its length logged, but its text is not kept here. The id is the
    // running number as text, "1" for the first if the counter starts at zero, and reaches the app
    // through the posted handler.
    STANDIN_USABLE("AddScriptToExecuteOnDocumentCreated");
    if (!script) return E_INVALIDARG;
    std::wstring id = std::to_wstring(++document_scripts_);
    record("document script added (" + std::to_string(wcslen(script)) + " characters)");
    if (h) {
        Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> handler(h);
        // The lambda owns a copy of the id, so the pointer from c_str() stays valid for the length
        // of the Invoke call. The local string is gone by the time this runs.
        post([handler, id] { handler->Invoke(S_OK, id.c_str()); });
    }
    return S_OK;
}

HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) {
    return unmodelled("WebView", "RemoveScriptToExecuteOnDocumentCreated");
}

HRESULT WebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* h) {
    STANDIN_USABLE("ExecuteScript");
    if (!script) return E_INVALIDARG;
    record("ExecuteScript " + n(script));
    // Runs before the completion is posted, so whatever the model does in answer to the script
    // comes ahead of the app's handler.
    script_ran(script);
    if (h) {
        Ref<ICoreWebView2ExecuteScriptCompletedHandler> handler(h);
        // No script engine stands behind this: the result is the JSON text null whatever the
        // script would return. The handler is called even if the view closes in the meantime, as
        // the task does not look at the view.
        post([handler] { handler->Invoke(S_OK, L"null"); });
    }
    return S_OK;
}

HRESULT WebView::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                ICoreWebView2CapturePreviewCompletedHandler*) {
    return unmodelled("WebView", "CapturePreview");
}

HRESULT WebView::Reload() {
    STANDIN_USABLE("Reload");
    record("Reload");
    // Passing the current index makes loaded() stay on that history entry. With -1 the reload
    // would cut off the forward entries and add the same address again.
    start(source_, true, history_index_);
    return S_OK;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
    STANDIN_USABLE("PostWebMessageAsJson");
    if (!json) return E_INVALIDARG;
    record("PostWebMessageAsJson to " + n(source_) + " " + n(json));
    return S_OK;
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR text) {
    STANDIN_USABLE("PostWebMessageAsString");
    if (!text) return E_INVALIDARG;
    record("PostWebMessageAsString to " + n(source_) + " " + n(text));
    return S_OK;
}

HRESULT WebView::CallDevToolsProtocolMethod(
    LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) {
    return unmodelled("WebView", "CallDevToolsProtocolMethod");
}

HRESULT WebView::get_BrowserProcessId(UINT32* value) {
    STANDIN_USABLE("get_BrowserProcessId");
    // The model has no browser process of its own, so it names the process it is loaded into.
    return give(value, GetCurrentProcessId());
}

HRESULT WebView::get_CanGoBack(BOOL* value) {
    STANDIN_USABLE("get_CanGoBack");
    return give(value, history_index_ > 0);
}

HRESULT WebView::get_CanGoForward(BOOL* value) {
    STANDIN_USABLE("get_CanGoForward");
    // The size is cast to int so that the comparison stays signed. With three entries and index 2,
    // 3 < 3 is false and there is nothing to go forward to.
    return give(value, history_index_ + 1 < static_cast<int>(history_.size()));
}

HRESULT WebView::GoBack() {
    STANDIN_USABLE("GoBack");
    record("GoBack");
    // The index is handed along and not changed here; loaded() sets it once the page has arrived.
    // A step back that the app cancels, or that a page's guard stops, therefore leaves the history
    // as it was. At the first entry the call does nothing and still succeeds.
    if (history_index_ > 0) start(history_[history_index_ - 1], true, history_index_ - 1);
    return S_OK;
}

HRESULT WebView::GoForward() {
    STANDIN_USABLE("GoForward");
    record("GoForward");
    if (history_index_ + 1 < static_cast<int>(history_.size()))
        start(history_[history_index_ + 1], true, history_index_ + 1);
    return S_OK;
}

HRESULT WebView::GetDevToolsProtocolEventReceiver(LPCWSTR,
                                                  ICoreWebView2DevToolsProtocolEventReceiver**) {
    return unmodelled("WebView", "GetDevToolsProtocolEventReceiver");
}

HRESULT WebView::Stop() {
    STANDIN_USABLE("Stop");
    record("Stop");
    // Completes at once, so the app's NavigationCompleted handlers run inside this call.
    // completed() also clears active_, which is how a fetch still running for this navigation is
    // ignored when it returns. A navigation that has not yet passed starting() has no active_ id
    // and is not stopped.
    if (active_) completed(active_, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
    return S_OK;
}

HRESULT WebView::get_DocumentTitle(LPWSTR* title) {
    STANDIN_USABLE("get_DocumentTitle");
    return copy_out(title_, title);
}

HRESULT WebView::AddHostObjectToScript(LPCWSTR, VARIANT*) {
    return unmodelled("WebView", "AddHostObjectToScript");
}
HRESULT WebView::RemoveHostObjectFromScript(LPCWSTR) {
    return unmodelled("WebView", "RemoveHostObjectFromScript");
}
HRESULT WebView::OpenDevToolsWindow() {
    return unmodelled("WebView", "OpenDevToolsWindow");
}

HRESULT WebView::AddWebResourceRequestedFilter(const LPCWSTR uri,
                                               const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    STANDIN_USABLE("AddWebResourceRequestedFilter");
    if (!uri) return E_INVALIDARG;
    record("resource filter " + n(uri) + " context " + std::to_string(context));
    // Duplicates are kept: adding the same pair twice takes two removals before it is gone.
    filters_.emplace_back(uri, context);
    return S_OK;
}

HRESULT WebView::RemoveWebResourceRequestedFilter(const LPCWSTR uri,
                                                  const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    STANDIN_USABLE("RemoveWebResourceRequestedFilter");
    if (!uri) return E_INVALIDARG;
    // Looks for exactly the same text and context that were added; wildcards are not applied and
    // case counts here. One entry goes per call, and an unknown pair is reported as not found.
    auto it =
        std::find(filters_.begin(), filters_.end(), std::make_pair(std::wstring(uri), context));
    if (it == filters_.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    filters_.erase(it);
    return S_OK;
}

// True as soon as one filter fits both the kind of resource and the address. A filter added for
// all contexts fits whichever kind is asked about.
bool WebView::filtered(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const {
    for (const auto& [pattern, filter_context] : filters_) {
        if ((filter_context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ||
             filter_context == context) &&
            matches(pattern, uri))
            return true;
    }
    return false;
}

// --- the navigation sequence -------------------------------------------------
//
// NavigationStarting (cancel?) -> the request (WebResourceRequested for a
// filtered address, else the network) -> ContentLoading -> NavigationCompleted,
// each step a message of its own on the UI thread.

void WebView::start(std::wstring uri, bool by_user, int history_index) {
    // The id is taken now and the rest happens in a later message, so Navigate() returns to the
    // app before NavigationStarting is raised. A history_index of -1 asks for a new history entry;
    // zero or more names the existing entry to move to.
    Navigation nav{++g_navigation_ids, std::move(uri), by_user, history_index};
    Ref<WebView> self(this);
    post([self, nav] { self->leave_document(nav); });
}

// A document whose page guards it is left only once its beforeunload
// handler's dialog is accepted: before the navigation starts, so before
// NavigationStarting, as the runtime runs the page's handler first. The
// dialog goes to the app's ScriptDialogOpening when the app shows script
// dialogs itself; Accept lets the navigation go, anything else keeps the
// page and starts nothing.
void WebView::leave_document(Navigation nav) {
    if (closed_) return;
    // With the render process gone there is no page left to ask, so a guard set earlier no longer
    // holds the navigation back.
    if (!guarded_ || render_process_gone_) {
        starting(nav, false);
        return;
    }
    const std::string id = std::to_string(nav.id);
    if (settings_->AreDefaultScriptDialogsEnabled() || script_dialog_opening_.empty()) {
        // The model has no user to answer the runtime's own dialog.
        record("runtime's own dialog shown: beforeunload; navigation " + id + " waits");
        return;
    }
    auto args = Ref<ScriptDialogArgs>::adopt(
        new ScriptDialogArgs(source_, COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, L"", L""));
    record("ScriptDialogOpening beforeunload for navigation " + id + " " + n(nav.uri));
    script_dialog_opening_.raise([&](auto* h) { h->Invoke(this, args.get()); });
    // The view must outlive the wait for an answer, so the callback holds a reference to it, and
    // another to the arguments it reads the answer from.
    Ref<WebView> self(this);
    args->then([self, args, nav, id] {
        record(std::string("dialog answered beforeunload accepted=") +
               (args->accepted() ? "1" : "0") + " text=" + n(args->result_text()));
        // The app's handler may have closed the view while it dealt with the dialog, so the state
        // is read again before going on.
        if (self->closed_) return;
        if (!args->accepted()) {
            record("navigation " + id + " not started: the page stays");
            return;
        }
        self->starting(nav, false);
    });
}

// Asks the app about one address, and again for each redirect, where the navigation keeps its id
// and redirected is true. The user flag is carried over from the first request.
void WebView::starting(Navigation nav, bool redirected) {
    if (closed_) return;
    auto args = Ref<NavigationStartingArgs>::adopt(
        new NavigationStartingArgs(nav.uri, nav.by_user, redirected, nav.id));
    record("NavigationStarting " + std::to_string(nav.id) + " " + n(nav.uri) +
           " user=" + (nav.by_user ? "1" : "0") + " redirected=" + (redirected ? "1" : "0"));
    navigation_starting_.raise([&](auto* h) { h->Invoke(this, args.get()); });
    if (args->cancelled()) {
        record("navigation " + std::to_string(nav.id) + " cancelled by the app");
        // Matters for a cancelled redirect, whose navigation is already the active one. A fresh
        // navigation has not been made active yet, so cancelling it leaves the page load under way
        // untouched.
        if (active_ == nav.id) active_ = 0;
        Ref<WebView> self(this);
        // Posted, so NavigationCompleted arrives after the handlers of NavigationStarting have
        // returned and not nested inside them.
        post([self, id = nav.id] {
            self->completed(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
        });
        return;
    }
    if (!redirected) {
        // A new navigation replaces the one under way.
        if (active_ && active_ != nav.id)
            completed(active_, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
        // Set after the older navigation was completed, because completed() resets active_ to 0
        // for the id it ends. From here on, steps still pending for the older one find a different
        // id and stop.
        active_ = nav.id;
    }
    fetch(nav);
}

// Picks how the address is answered, and the order of the cases matters. A forced failure comes
// first, then about:blank, then the app's filters, and only after those the network and the other
// schemes, so a filtered http address goes to the app before it goes out.
void WebView::fetch(Navigation nav) {
    const std::wstring scheme = scheme_of(nav.uri);
    Ref<WebView> self(this);
    if (fail_next_ != COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN) {
        // Taking the status also resets it, so one order from the test fails one navigation.
        // UNKNOWN doubles as the sign that no failure is waiting.
        auto status = std::exchange(fail_next_, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
        post([self, nav, status] { self->failed(nav, status); });
        return;
    }
    if (nav.uri == L"about:blank") {
        post([self, nav] { self->loaded(nav, 200, ""); });
        return;
    }
    // Both are needed: a filter without a handler has nobody to answer it, and a handler without a
    // matching filter is not asked.
    if (filtered(nav.uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT) &&
        !web_resource_requested_.empty()) {
        auto args = Ref<WebResourceRequestedArgs>::adopt(
            new WebResourceRequestedArgs(nav.uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT));
        // The reference to args is copied into both lambdas, which keeps the response the app puts
        // there alive until resource_answered() has read it.
        post([self, nav, args] {
            if (self->closed_) return;
            record("WebResourceRequested " + n(nav.uri));
            self->web_resource_requested_.raise(
                [&](auto* h) { h->Invoke(self.get(), args.get()); });
            args->then([self, nav, args] { self->resource_answered(nav, args.get()); });
        });
        return;
    }
    if (scheme == L"http" || scheme == L"https") {
        // Plain data only crosses to the worker and back.
        WebView* raw = this;
        // The worker gets a bare pointer and not a Ref, since copying or dropping a Ref would
        // change the reference count off the UI thread, which Counted checks for. The view may be
        // destroyed meanwhile; the posted task finds that out from open_views().
        std::thread([raw, nav] {
            // The qualified name is needed: inside this class plain fetch means the method itself,
            // not the free function that does the request.
            FetchResult result = standin::fetch(nav.uri);
            post([raw, nav, result] {
                if (open_views().contains(raw)) raw->fetched(nav, result);
            });
        }).detach();
        return;
    }
    // A scheme the app registered but left without a matching filter or handler cannot be fetched
    // from the network, so the navigation ends on an error page.
    if (environment_->custom_scheme(scheme)) {
        post([self, nav] { self->failed(nav, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED); });
        return;
    }
    if (scheme == L"file") {  // the runtime shows the file in the window
        post([self, nav] { self->loaded(nav, 200, ""); });
        return;
    }
    // Another program's scheme: the runtime asks the system, the page stays.
    record("external scheme launched by the runtime " + n(nav.uri));
    // Goes straight to completed(), past loaded() and failed(), so the address, title and history
    // stay those of the page already shown.
    post([self, id = nav.id] {
        self->completed(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
    });
}

void WebView::resource_answered(Navigation nav, WebResourceRequestedArgs* args) {
    // Another navigation may have started, or Stop() been called, while the app prepared its
    // answer. Its response is then dropped without a further event.
    if (closed_ || active_ != nav.id) return;
    WebResourceResponse* response = args->response();
    if (!response) {
        record("no response for " + n(nav.uri));
        const std::wstring scheme = scheme_of(nav.uri);
        if (scheme == L"http" || scheme == L"https") {
            // Unanswered web requests go to the network.
            WebView* raw = this;
            std::thread([raw, nav] {
                FetchResult result = standin::fetch(nav.uri);
                post([raw, nav, result] {
                    if (open_views().contains(raw)) raw->fetched(nav, result);
                });
            }).detach();
            return;
        }
        // The app's own scheme has no network to fall back on, so a missing answer counts as an
        // aborted connection.
        failed(nav, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
        return;
    }
    // Body and status are copied out so that the posted step needs neither the response nor its
    // arguments, which this method merely borrows.
    std::string body = response->body();
    Ref<WebView> self(this);
    int status = response->status();
    post([self, nav, status, body] { self->loaded(nav, status, body); });
}

void WebView::fetched(Navigation nav, const FetchResult& result) {
    // Discards the result of a request that was overtaken while the worker ran. The worker itself
    // cannot be interrupted, so this check is what makes a cancel take effect.
    if (closed_ || active_ != nav.id) return;
    if (!result.reached) {
        record("fetch " + n(nav.uri) + " failed, error " + std::to_string(result.error));
        failed(nav, result.timed_out ? COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT
                                     : COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
        return;
    }
    record("fetch " + n(nav.uri) + " status " + std::to_string(result.status));
    // Static, so the simulated exit happens once in the life of the process; a page the app loads
    // again afterwards at the same address gets through.
    static bool browser_exited = false;
    if (!browser_exited && !config().browser_exit_during.empty() &&
        nav.uri.find(config().browser_exit_during) != std::wstring::npos) {
        browser_exited = true;
        record("browser process exits during the request for " + n(nav.uri));
        // Keeps the view alive through browser_exited(), in which the app's handlers run and may
        // drop their references to it. The navigation ends without a NavigationCompleted, because
        // the view is closed when control comes back.
        Ref<WebView> self(this);
        environment_->browser_exited();
        return;
    }
    // A redirect goes back through starting() with the same id, so the app can refuse the new
    // address and fetch() chooses again how to answer it. A 3xx answer without a location, such as
    // a 304, is loaded as an ordinary page.
    if (result.status >= 300 && result.status < 400 && !result.location.empty()) {
        nav.uri = result.location;
        starting(nav, true);
        return;
    }
    loaded(nav, result.status, result.body);
}

void WebView::loaded(Navigation nav, int status, const std::string& body) {
    if (closed_ || active_ != nav.id) return;
    // The old address and title are saved before they are overwritten, because document_changed()
    // compares them with the new ones to decide which events to raise.
    const std::wstring old_source = source_, old_title = title_;
    source_ = nav.uri;
    title_ = title_of(body);
    // A fresh document has a working process and no guard of its own yet. Leaving either flag set
    // would make the new page drop messages or hold back the next navigation because of the old
    // one.
    render_process_gone_ = false;
    guarded_ = false;
    if (nav.history_index >= 0) {
        history_index_ = nav.history_index;
    } else {
        // A new page drops the entries ahead of the current one. With A, B, C at index 0, going to
        // D shrinks the list to A, appends D and ends at index 1, so there is no way forward to B
        // any more.
        history_.resize(static_cast<size_t>(history_index_ + 1));
        history_.push_back(nav.uri);
        history_index_ = static_cast<int>(history_.size()) - 1;
    }
    drop_frames();  // they were the old document's
    record("loaded " + std::to_string(nav.id) + " " + n(nav.uri) + " status " +
           std::to_string(status) + " title " + n(title_));
    auto args = Ref<ContentLoadingArgs>::adopt(new ContentLoadingArgs(nav.id, false));
    content_loading_.raise([&](auto* h) { h->Invoke(this, args.get()); });
    document_changed(old_source, old_title);
    Ref<WebView> self(this);
    // An HTTP error page is the server's own page, and still no success.
    post([self, id = nav.id, status] {
        // A 404 gives success 0 and a 304 gives success 1. The web error status stays UNKNOWN in
        // both cases, as the server did answer; the HTTP status passed along tells the app which
        // it was.
        self->completed(id, status < 400, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, status);
    });
}

void WebView::failed(Navigation nav, COREWEBVIEW2_WEB_ERROR_STATUS status) {
    if (closed_ || active_ != nav.id) return;
    // Unlike loaded(), this leaves history_ and history_index_ alone: the error page shows at the
    // failed address without becoming an entry.
    const std::wstring old_source = source_, old_title = title_;
    source_ = nav.uri;  // the runtime's error page shows at the address
    title_.clear();
    guarded_ = false;
    record("error page " + std::to_string(nav.id) + " " + n(nav.uri) + " status " +
           std::to_string(status));
    // The second argument marks the content as an error page, which is how the app can tell it
    // from a real document before the completion arrives.
    auto args = Ref<ContentLoadingArgs>::adopt(new ContentLoadingArgs(nav.id, true));
    content_loading_.raise([&](auto* h) { h->Invoke(this, args.get()); });
    document_changed(old_source, old_title);
    Ref<WebView> self(this);
    post([self, id = nav.id, status] { self->completed(id, false, status, 0); });
}

// After a new document: the address, the history and the title, each told
// only when it changed, as the runtime tells them.
void WebView::document_changed(const std::wstring& old_source, const std::wstring& old_title) {
    full_screen_is(false);  // a new document shows nothing full screen
    if (source_ != old_source) {
        auto args = Ref<SourceChangedArgs>::adopt(new SourceChangedArgs(true));
        source_changed_.raise([&](auto* h) { h->Invoke(this, args.get()); });
    }
    // Raised after each new document without a comparison, so reloads and error pages bring it
    // too. The address above and the title below are the ones that are compared first.
    history_changed_.raise([&](auto* h) { h->Invoke(this, nullptr); });
    if (title_ != old_title) title_changed_.raise([&](auto* h) { h->Invoke(this, nullptr); });
}

void WebView::completed(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                        int http_status) {
    if (closed_) return;
    // Clears the mark only for its own navigation. If 5 is cancelled by the app while 4 is still
    // loading, completing 5 leaves active_ at 4 and that page load goes on.
    if (active_ == id) active_ = 0;
    record("NavigationCompleted " + std::to_string(id) + " success=" + (success ? "1" : "0") +
           " status=" + std::to_string(status));
    auto args = Ref<NavigationCompletedArgs>::adopt(
        new NavigationCompletedArgs(id, success, status, http_status));
    navigation_completed_.raise([&](auto* h) { h->Invoke(this, args.get()); });
}

// --- what the page and the user do ------------------------------------------

void WebView::user_navigates(const std::wstring& uri, const std::wstring& modifiers) {
    // A link opened with a modifier or the middle button asks for a new window.
    if (!modifiers.empty()) {
        auto args = Ref<NewWindowArgs>::adopt(new NewWindowArgs(uri, true));
        record("NewWindowRequested " + n(uri) + " user=1 (" + n(modifiers) + ")");
        new_window_requested_.raise([&](auto* h) { h->Invoke(this, args.get()); });
        // Decided after the app has had its say, with "handled" winning over a window the app
        // supplied. Nothing is navigated in this view either way, and the popup of the last case
        // exists as a log line alone.
        args->then([args, uri] {
            if (args->handled())
                record("new window handled by the app " + n(uri));
            else if (args->has_new_window())
                record("new window given by the app " + n(uri));
            else
                record("popup window opened by the runtime " + n(uri));
        });
        return;
    }
    record("link clicked " + n(uri));
    start(uri, true, -1);
}

void WebView::script_navigates(const std::wstring& uri) {
    record("page script navigates " + n(uri));
    // The same path as a clicked link apart from the user flag, so the app can tell a script's
    // navigation from the user's in NavigationStarting.
    start(uri, false, -1);
}

void WebView::script_opens_window(const std::wstring& uri) {
    // Differs from the modifier click in user_navigates() by the false user flag, which lets the
    // app treat popups nobody asked for differently.
    auto args = Ref<NewWindowArgs>::adopt(new NewWindowArgs(uri, false));
    record("NewWindowRequested " + n(uri) + " user=0");
    new_window_requested_.raise([&](auto* h) { h->Invoke(this, args.get()); });
    args->then([args, uri] {
        if (args->handled())
            record("new window handled by the app " + n(uri));
        else if (args->has_new_window())
            record("new window given by the app " + n(uri));
        else
            record("popup window opened by the runtime " + n(uri));
    });
}

void WebView::frame_navigates(const std::wstring& uri) {
    // Frames draw ids from the same counter as pages but do not touch active_, so a frame's
    // navigation neither replaces nor cancels the page's. Its events run within this call, and
    // nothing is fetched.
    UINT64 id = ++g_navigation_ids;
    auto args =
        Ref<NavigationStartingArgs>::adopt(new NavigationStartingArgs(uri, false, false, id));
    record("FrameNavigationStarting " + std::to_string(id) + " " + n(uri));
    frame_navigation_starting_.raise([&](auto* h) { h->Invoke(this, args.get()); });
    record(std::string(args->cancelled() ? "frame navigation cancelled by the app "
                                         : "frame loaded ") +
           n(uri));
    if (!args->cancelled()) frame_for(uri);
}

// Finds the frame by its exact address or creates it, so two frames at one address are the same
// object here. The returned pointer is borrowed: frames_ owns the frame until drop_frames() lets
// it go.
Frame* WebView::frame_for(const std::wstring& uri) {
    for (auto& f : frames_)
        if (f->uri() == uri) return f.get();
    auto frame = Ref<Frame>::adopt(new Frame(uri));
    // Stored before FrameCreated is raised, so a handler that leads back here for the same address
    // finds this frame and does not create a second one.
    frames_.push_back(frame);
    record("FrameCreated " + n(uri));
    auto args = Ref<FrameCreatedArgs>::adopt(new FrameCreatedArgs(frame.get()));
    frame_created_.raise([&](auto* h) { h->Invoke(this, args.get()); });
    return frame.get();
}

void WebView::drop_frames() {
    // Emptying the list would not be enough to end the frames, as the app may hold references of
    // its own; each is told first that its document has gone.
    for (auto& f : frames_) f->destroy();
    frames_.clear();
}

void WebView::download(const std::wstring& uri) {
    record("DownloadStarting " + n(uri) + " from " + n(source_));
    auto args = Ref<DownloadStartingArgs>::adopt(new DownloadStartingArgs(uri));
    download_starting_.raise([&](auto* h) { h->Invoke(this, args.get()); });
    // No data is transferred; only the app's decision is recorded. Cancelling is tested first, so
    // a download both cancelled and marked as handled counts as cancelled.
    args->then([args, uri] {
        record(std::string(args->cancelled() ? "download cancelled by the app "
                           : args->handled() ? "download handled by the app "
                                             : "download shown by the runtime ") +
               n(uri));
    });
}

// A resource: WebResourceRequested when a filter covers it, then the
// network unless the app answered. As on the real runtime, a WebSocket's
// opening request raises no event; it is sent as the HTTP request it is.
void WebView::page_requests(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    record("page requests " + n(uri) + " context " + std::to_string(context));
    const std::wstring scheme = scheme_of(uri);
    const bool socket = scheme == L"ws" || scheme == L"wss";
    if (!socket && filtered(uri, context) && !web_resource_requested_.empty()) {
        auto args =
            Ref<WebResourceRequestedArgs>::adopt(new WebResourceRequestedArgs(uri, context));
        Ref<WebView> self(this);
        // Unlike a navigation, a resource has no id and is not tied to active_. It goes on after
        // the page has changed and stops only if the view is closed before the event is due.
        post([self, uri, args] {
            if (self->closed_) return;
            record("WebResourceRequested " + n(uri));
            self->web_resource_requested_.raise(
                [&](auto* h) { h->Invoke(self.get(), args.get()); });
            args->then([self, uri, args] {
                if (WebResourceResponse* response = args->response()) {
                    record("resource " + n(uri) + " answered by the app status " +
                           std::to_string(response->status()));
                    return;
                }
                self->resource_to_network(uri);
            });
        });
        return;
    }
    resource_to_network(uri);
}

// Takes nothing but strings to the worker and back, so it needs no check that the view still
// exists. The outcome is logged even when the view has been closed meanwhile.
void WebView::resource_to_network(const std::wstring& uri) {
    std::wstring url = uri;
    if (url.starts_with(L"ws")) url.replace(0, 2, L"http");  // ws -> http, wss -> https
    std::thread([uri, url] {
        FetchResult result = standin::fetch(url);
        post([uri, result] {
            record("resource " + n(uri) + " sent to the network, " +
                   (result.reached ? "status " + std::to_string(result.status)
                                   : "error " + std::to_string(result.error)));
        });
    }).detach();
}

// The event is raised within this call once two hurdles are passed: the page's process must be
// alive and the app must have web messages switched on. Otherwise the log says why nothing was
// delivered. An empty source means the page's own address.
void WebView::page_posts(const std::wstring& text, const std::wstring& source) {
    if (render_process_gone_) {
        record("no page to post a message: its process is gone");
        return;
    }
    if (!settings_->IsWebMessageEnabled()) {
        record("message not delivered: web messages are off");
        return;
    }
    const std::wstring& sender = source.empty() ? source_ : source;
    record("WebMessageReceived from " + n(sender) + " " + n(text));
    auto args = Ref<WebMessageArgs>::adopt(new WebMessageArgs(sender, text));
    web_message_received_.raise([&](auto* h) { h->Invoke(this, args.get()); });
}

void WebView::frame_posts(const std::wstring& frame_uri, const std::wstring& text) {
    // A frame's messages reach only handlers of that frame, never the view's.
    if (config().first_version) {
        record("frame message from " + n(frame_uri) + " not delivered to the view's handlers " +
               n(text));
        return;
    }
    // An unknown frame is created first, and that raises FrameCreated, so the app has its chance
    // to add a message handler to the frame before the message is posted.
    frame_for(frame_uri)->posts(text);
}

void WebView::nested_frame_posts(const std::wstring& frame_uri, const std::wstring& text) {
    record("nested frame message from " + n(frame_uri) + " delivered to no handler " + n(text));
}

void WebView::script_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::wstring& message,
                            const std::wstring& default_text) {
    // The same test as in leave_document(): the app sees the dialog only if it switched the
    // default dialogs off and also has a handler. In the other cases the log notes the runtime's
    // dialog and no answer follows.
    if (settings_->AreDefaultScriptDialogsEnabled() || script_dialog_opening_.empty()) {
        record(std::string("runtime's own dialog shown: ") + dialog_kind(kind) + " " + n(message));
        return;
    }
    auto args =
        Ref<ScriptDialogArgs>::adopt(new ScriptDialogArgs(source_, kind, message, default_text));
    record(std::string("ScriptDialogOpening ") + dialog_kind(kind) + " " + n(message));
    script_dialog_opening_.raise([&](auto* h) { h->Invoke(this, args.get()); });
    args->then([args, kind] {
        record(std::string("dialog answered ") + dialog_kind(kind) +
               " accepted=" + (args->accepted() ? "1" : "0") + " text=" + n(args->result_text()));
    });
}

void WebView::permission_asked(COREWEBVIEW2_PERMISSION_KIND kind, const std::wstring& uri) {
    // The request names the given address, for a frame say, or the page's own when none is given.
    // The lambda raises this view's event, while ask_permission() decides when it is called.
    ask_permission(this, kind, uri.empty() ? source_ : uri, [&](PermissionArgs* args) {
        permission_requested_.raise([&](auto* h) { h->Invoke(this, args); });
    });
}

void WebView::screen_capture_asked(const std::wstring& uri) {
    screen_capture_ask(uri.empty() ? source_ : uri, [&](ScreenCaptureArgs* args) {
        screen_capture_starting_.raise([&](auto* h) { h->Invoke(this, args); });
    });
}

void WebView::page_guards_leaving() {
    record("page guards leaving " + n(source_));
    // Belongs to the present document: loaded() and failed() both reset it, so a test has to set
    // it again for the next page.
    guarded_ = true;
}

void WebView::user_goes_back() {
    record("user goes back");
    // Skips the closed check of the interface methods, since no app call is involved;
    // leave_document() drops the navigation if the view has closed. As with GoBack(), the page's
    // guard is asked first.
    if (history_index_ > 0) start(history_[history_index_ - 1], true, history_index_ - 1);
}

// Marks the page as dead for the kinds that take it down, after which page_posts() delivers
// nothing until loaded() brings a new document. The browser's exit is left out because
// browser_exited() closes the whole view right after this call.
void WebView::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    // The runtime starts a new GPU process by itself; the page stays.
    if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED &&
        kind != COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED)
        render_process_gone_ = true;
    record("ProcessFailed kind=" + std::to_string(kind));
    Ref<WebView> self(this);  // a handler may release the last reference
    auto args = Ref<ProcessFailedArgs>::adopt(new ProcessFailedArgs(kind));
    process_failed_.raise([&](auto* h) { h->Invoke(this, args.get()); });
}

// --- Controller --------------------------------------------------------------

namespace {

// WEBVIEW2_DEFAULT_BACKGROUND_COLOR, read as the runtime documents it: hex,
// "0x" allowed, alpha in the first two of eight digits (fewer digits leave
// it 0, transparent). It is the controller's colour from its first frame.
std::optional<COREWEBVIEW2_COLOR> environment_background() {
    wchar_t text[64];
    const DWORD length = GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", text, 64);
    // Zero means unset or empty. When the value does not fit, the call returns the size it needs,
    // at least 64 here, and leaves the buffer unusable; both cases mean no colour.
    if (length == 0 || length >= 64) return std::nullopt;
    const wchar_t* digits = text;
    if (digits[0] == L'0' && (digits[1] == L'x' || digits[1] == L'X')) digits += 2;
    wchar_t* end = nullptr;
    const unsigned long value = wcstoul(digits, &end, 16);
    // Refuses a value without digits, with anything left after the number, or with more than eight
    // digits, which would not fit the 32 bits of an unsigned long on Windows.
    if (end == digits || *end != L'\0' || std::wcslen(digits) > 8) return std::nullopt;
    // The narrowing casts keep the low byte of each shift. "FF102030" gives alpha 255, red 16,
    // green 32, blue 48, while "0xFFFFFF" gives white with alpha 0.
    return COREWEBVIEW2_COLOR{static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16),
                              static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)};
}

}  // namespace

Controller::Controller(Environment* environment, HWND parent)
    : counted_("Controller"), environment_(environment), parent_(parent) {
    view_ = Ref<WebView>::adopt(new WebView(environment, this));
    g_current_controller = this;
    if (const auto color = environment_background()) {
        background_ = *color;
        record("controller background " + std::to_string(color->A) + "," +
               std::to_string(color->R) + "," + std::to_string(color->G) + "," +
               std::to_string(color->B) + " from the environment");
    }
}

Controller::~Controller() {
    // Released without Close: the runtime closes it.
    if (view_) view_->close();
    if (g_current_controller == this) g_current_controller = nullptr;
}

// A controller also counts as closed when its view was closed from elsewhere, as browser_exited()
// does without calling Close() on the controller.
HRESULT Controller::usable(const char* method) {
    entered("Controller", method);
    if (closed_ || (view_ && view_->closed())) {
        record(std::string("call on a closed controller: ") + method);
        return kClosed;
    }
    return S_OK;
}

#define STANDIN_CONTROLLER_USABLE(method) \
    if (HRESULT hr = usable(method); FAILED(hr)) return hr

HRESULT Controller::get_IsVisible(BOOL* visible) {
    STANDIN_CONTROLLER_USABLE("get_IsVisible");
    return give(visible, visible_);
}

HRESULT Controller::put_IsVisible(BOOL visible) {
    STANDIN_CONTROLLER_USABLE("put_IsVisible");
    // Reduced to TRUE or FALSE, so get_IsVisible() gives back 1 even if the app passed another
    // nonzero value.
    visible_ = visible ? TRUE : FALSE;
    record(std::string("IsVisible ") + (visible ? "1" : "0"));
    return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds) {
    STANDIN_CONTROLLER_USABLE("get_Bounds");
    return give(bounds, bounds_);
}

HRESULT Controller::put_Bounds(RECT bounds) {
    STANDIN_CONTROLLER_USABLE("put_Bounds");
    bounds_ = bounds;
    // Logs the size and not the position: a rectangle from 10,20 to 810,620 is written as 800x600,
    // and a pure move repeats the same line.
    record("Bounds " + std::to_string(bounds.right - bounds.left) + "x" +
           std::to_string(bounds.bottom - bounds.top));
    return S_OK;
}

HRESULT Controller::get_ZoomFactor(double* zoom) {
    STANDIN_CONTROLLER_USABLE("get_ZoomFactor");
    return give(zoom, zoom_);
}

HRESULT Controller::put_ZoomFactor(double zoom) {
    STANDIN_CONTROLLER_USABLE("put_ZoomFactor");
    // Written as a negation so that NaN is refused along with zero and negative factors; a test
    // for zoom <= 0 would be false for NaN and let it through.
    if (!(zoom > 0)) return E_INVALIDARG;
    zoom_to(zoom);
    return S_OK;
}

void Controller::zoom_to(double zoom) {
    // An unchanged factor raises no event, so an app that sets the same zoom again from its
    // ZoomFactorChanged handler does not keep itself going round.
    if (zoom == zoom_) return;
    zoom_ = zoom;
    record("ZoomFactor " + std::to_string(zoom));
    Ref<Controller> self(this);
    // Posted, so the app's handler does not run inside its own put_ZoomFactor() call. If the
    // controller is closed first, Close() has emptied the list and the task calls nobody.
    post([self] {
        self->zoom_factor_changed_.raise([&](auto* h) { h->Invoke(self.get(), nullptr); });
    });
}

void Controller::user_zooms(double zoom) {
    zoom_to(zoom);
}

HRESULT Controller::add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* h,
                                          EventRegistrationToken* t) {
    STANDIN_CONTROLLER_USABLE("add_ZoomFactorChanged");
    return zoom_factor_changed_.add(h, t);
}

HRESULT Controller::remove_ZoomFactorChanged(EventRegistrationToken t) {
    entered("Controller", "remove_ZoomFactorChanged");
    return zoom_factor_changed_.remove(t);
}

HRESULT Controller::SetBoundsAndZoomFactor(RECT bounds, double zoom) {
    STANDIN_CONTROLLER_USABLE("SetBoundsAndZoomFactor");
    bounds_ = bounds;
    zoom_to(zoom);
    return S_OK;
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    STANDIN_CONTROLLER_USABLE("MoveFocus");
    record("MoveFocus " + std::to_string(reason));
    return S_OK;
}

// Focus and keys come from a user the model does not have: the handlers are
// kept and never called.
#define STANDIN_CONTROLLER_EVENT(Name, member, Handler)                     \
    HRESULT Controller::add_##Name(Handler* h, EventRegistrationToken* t) { \
        STANDIN_CONTROLLER_USABLE("add_" #Name);                            \
        return member.add(h, t);                                            \
    }                                                                       \
    HRESULT Controller::remove_##Name(EventRegistrationToken t) {           \
        entered("Controller", "remove_" #Name);                             \
        return member.remove(t);                                            \
    }
STANDIN_CONTROLLER_EVENT(MoveFocusRequested, move_focus_requested_,
                         ICoreWebView2MoveFocusRequestedEventHandler)
STANDIN_CONTROLLER_EVENT(GotFocus, got_focus_, ICoreWebView2FocusChangedEventHandler)
STANDIN_CONTROLLER_EVENT(LostFocus, lost_focus_, ICoreWebView2FocusChangedEventHandler)
STANDIN_CONTROLLER_EVENT(AcceleratorKeyPressed, accelerator_key_pressed_,
                         ICoreWebView2AcceleratorKeyPressedEventHandler)
#undef STANDIN_CONTROLLER_EVENT

HRESULT Controller::get_ParentWindow(HWND* parent) {
    STANDIN_CONTROLLER_USABLE("get_ParentWindow");
    return give(parent, parent_);
}

HRESULT Controller::put_ParentWindow(HWND parent) {
    STANDIN_CONTROLLER_USABLE("put_ParentWindow");
    parent_ = parent;
    return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
    STANDIN_CONTROLLER_USABLE("NotifyParentWindowPositionChanged");
    return S_OK;
}

// Checks the thread but not usable(), since closing twice, or after the browser process has gone,
// must succeed quietly. The view is closed with it but stays referenced until the controller
// itself is destroyed.
HRESULT Controller::Close() {
    entered("Controller", "Close");
    if (closed_) return S_OK;
    closed_ = true;
    record("Controller Close");
    if (view_) view_->close();
    zoom_factor_changed_.clear();
    move_focus_requested_.clear();
    got_focus_.clear();
    lost_focus_.clear();
    accelerator_key_pressed_.clear();
    return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** view) {
    entered("Controller", "get_CoreWebView2");
    if (!view) return E_POINTER;
    *view = nullptr;
    // Looks at the controller's own flag and not at the view's. After the browser process has
    // exited the app can still fetch the view here, and then gets kClosed from the view's methods.
    if (closed_) return kClosed;
    *view = view_.get();
    if (*view) (*view)->AddRef();
    return S_OK;
}

HRESULT Controller::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) {
    STANDIN_CONTROLLER_USABLE("get_DefaultBackgroundColor");
    return give(color, background_);
}

HRESULT Controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) {
    STANDIN_CONTROLLER_USABLE("put_DefaultBackgroundColor");
    // Only opaque or fully transparent colours are allowed.
    if (color.A != 0 && color.A != 255) return E_INVALIDARG;
    background_ = color;
    record("DefaultBackgroundColor " + std::to_string(color.R) + "," + std::to_string(color.G) +
           "," + std::to_string(color.B));
    return S_OK;
}

// --- Environment -------------------------------------------------------------

Environment::Environment(std::vector<std::wstring> schemes, std::wstring version,
                         std::wstring arguments)
    : counted_("Environment"),
      schemes_(std::move(schemes)),
      version_(std::move(version)),
      arguments_(std::move(arguments)) {
    browser_process_started(this);
}

Environment::~Environment() {
    browser_process_gone(this);
}

HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    entered("Environment", "CreateCoreWebView2Controller");
    if (gone_) return kClosed;
    if (!handler || !IsWindow(parent)) return E_INVALIDARG;
    record("CreateCoreWebView2Controller");
    Ref<Environment> self(this);
    Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done(handler);
    // The checks are made again when the task runs, because the window may have been destroyed or
    // the browser process gone since the call. A failure found now overrides the result the test
    // configured, and is reported through the handler since the call itself already returned S_OK.
    post([self, done, parent] {
        HRESULT result = config().controller_result;
        if (self->gone_) result = kClosed;
        if (!IsWindow(parent)) result = E_INVALIDARG;
        if (FAILED(result)) {
            record("controller creation fails with " + hex(result));
            done->Invoke(result, nullptr);
            return;
        }
        // This reference ends with the task. The handler has to take its own during Invoke;
        // otherwise the controller is destroyed right afterwards and closes its view with it.
        auto controller = Ref<Controller>::adopt(new Controller(self.get(), parent));
        record("controller created");
        done->Invoke(S_OK, controller.get());
    });
    return S_OK;
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                               LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** out) {
    entered("Environment", "CreateWebResourceResponse");
    if (!out) return E_POINTER;
    *out = new WebResourceResponse(content, status, reason ? reason : L"", headers ? headers : L"");
    return S_OK;
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* version) {
    entered("Environment", "get_BrowserVersionString");
    return copy_out(version_, version);
}

HRESULT Environment::add_NewBrowserVersionAvailable(
    ICoreWebView2NewBrowserVersionAvailableEventHandler* h, EventRegistrationToken* t) {
    entered("Environment", "add_NewBrowserVersionAvailable");
    return new_version_.add(h, t);
}

HRESULT Environment::remove_NewBrowserVersionAvailable(EventRegistrationToken t) {
    entered("Environment", "remove_NewBrowserVersionAvailable");
    return new_version_.remove(t);
}

bool Environment::custom_scheme(const std::wstring& scheme) const {
    // An exact comparison, while scheme_of() returns lower case, so a scheme registered with
    // capitals would not be found here.
    return std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end();
}

void Environment::browser_exited() {
    if (gone_) return;
    // Set before the handlers run, so an app that reacts to the failure by asking this environment
    // for another controller is refused with kClosed and has to create a new environment.
    gone_ = true;
    record("browser process exited");
    // Works on a copy that holds references, because close() reports back through view_closed()
    // and a handler may release its view, either of which could change the list or end a view
    // during the loop.
    std::vector<Ref<WebView>> views(views_.begin(), views_.end());
    for (auto& view : views) {
        // The app has to hear of the failure before the view is closed, since close() removes the
        // handlers that would receive it.
        view->process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
        view->close();
    }
    ended(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED);
}

}  // namespace standin

namespace standin {

// --- the later versions ------------------------------------------------------

HRESULT WebView::add_WebResourceResponseReceived(
    ICoreWebView2WebResourceResponseReceivedEventHandler*, EventRegistrationToken*) {
    return unmodelled("WebView", "add_WebResourceResponseReceived");
}
HRESULT WebView::remove_WebResourceResponseReceived(EventRegistrationToken) {
    return unmodelled("WebView", "remove_WebResourceResponseReceived");
}
HRESULT WebView::NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest*) {
    return unmodelled("WebView", "NavigateWithWebResourceRequest");
}
HRESULT WebView::add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler*,
                                      EventRegistrationToken*) {
    return unmodelled("WebView", "add_DOMContentLoaded");
}
HRESULT WebView::remove_DOMContentLoaded(EventRegistrationToken) {
    return unmodelled("WebView", "remove_DOMContentLoaded");
}
HRESULT WebView::get_CookieManager(ICoreWebView2CookieManager** manager) {
    // Each call makes a new manager object, whose first reference passes to the caller; the view
    // keeps none.
    STANDIN_USABLE("get_CookieManager");
    if (!manager) return E_POINTER;
    *manager = new CookieManager();
    return S_OK;
}
HRESULT WebView::get_Environment(ICoreWebView2Environment** environment) {
    STANDIN_USABLE("get_Environment");
    if (!environment) return E_POINTER;
    *environment = environment_.get();
    (*environment)->AddRef();
    return S_OK;
}
HRESULT WebView::TrySuspend(ICoreWebView2TrySuspendCompletedHandler*) {
    return unmodelled("WebView", "TrySuspend");
}
HRESULT WebView::Resume() {
    return unmodelled("WebView", "Resume");
}
HRESULT WebView::get_IsSuspended(BOOL* value) {
    STANDIN_USABLE("get_IsSuspended");
    // Constant, which fits a model where TrySuspend() and Resume() are not played.
    return give(value, FALSE);
}
HRESULT WebView::SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR,
                                                   COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) {
    return unmodelled("WebView", "SetVirtualHostNameToFolderMapping");
}
HRESULT WebView::ClearVirtualHostNameToFolderMapping(LPCWSTR) {
    return unmodelled("WebView", "ClearVirtualHostNameToFolderMapping");
}
HRESULT WebView::add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* h,
                                  EventRegistrationToken* t) {
    STANDIN_USABLE("add_FrameCreated");
    return frame_created_.add(h, t);
}
HRESULT WebView::remove_FrameCreated(EventRegistrationToken t) {
    // Written out by hand and stricter than the removals made by STANDIN_EVENT: on a closed view
    // it returns kClosed and logs the late call.
    STANDIN_USABLE("remove_FrameCreated");
    return frame_created_.remove(t);
}
HRESULT WebView::add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* h,
                                      EventRegistrationToken* t) {
    STANDIN_USABLE("add_DownloadStarting");
    return download_starting_.add(h, t);
}
HRESULT WebView::remove_DownloadStarting(EventRegistrationToken t) {
    STANDIN_USABLE("remove_DownloadStarting");
    return download_starting_.remove(t);
}

}  // namespace standin
