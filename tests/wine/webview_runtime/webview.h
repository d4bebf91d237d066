// The environment, its controllers and their web views, with the page model
// the test steers.
#pragma once

#include <string>
#include <vector>

#include "config.h"
#include "context_menu.h"
#include "environment_later_versions.h"
#include "event_args.h"
#include "frames_downloads.h"
#include "http_fetch.h"
#include "notifications.h"
#include "permission_requests.h"
#include "screen_capture.h"
#include "webview_later_versions.h"

namespace standin {

// Models the WebView2 object tree so that an app can use the ordinary COM interfaces while a test
// plays the page, the user and the failing process through plain C++ methods. An Environment makes
// Controllers, a Controller owns one WebView, and the view holds its Settings and the frames of
// its document. App calls and test commands meet in the view, whose private steps carry a
// navigation from start to completion and reach the app through registered event handlers. Counted
// references run from view to environment, and the pointers back are plain ones, so closing has to
// be reported before a view goes away.
class Environment;
class Controller;

// The setting macro makes a getter, a setter, a plain accessor for the test's side and the stored
// field in one go. A getter refuses a null pointer with E_POINTER. A setter folds any nonzero
// value to TRUE, so put_IsScriptEnabled(5) stores 1 and records "setting IsScriptEnabled 1"; it
// records each call, even one that changes nothing. Password autosave and non-client region
// support start off, the other settings on.
class Settings final : public ICoreWebView2Settings9 {
  public:
    Settings() : counted_("Settings") {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        // The IID asked for goes into the table as its own entry, so whatever settings_version
        // accepts matches at once. One pointer serves all of them because each settings interface
        // derives from the one before it. An IID it does not accept is left with the IUnknown
        // entry alone.
        if (settings_version(riid)) return query(this, riid, out, {{&riid, this}});
        return query(this, riid, out, {{&IID_IUnknown, this}});
    }
    STANDIN_REFCOUNT
#define STANDIN_SETTING(Name, initial)                                   \
  public:                                                                \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {         \
        STANDIN_ENTER("get_" #Name);                                     \
        if (!value) return E_POINTER;                                    \
        *value = Name##_;                                                \
        return S_OK;                                                     \
    }                                                                    \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {          \
        STANDIN_ENTER("put_" #Name);                                     \
        Name##_ = value ? TRUE : FALSE;                                  \
        record(std::string("setting " #Name " ") + (value ? "1" : "0")); \
        return S_OK;                                                     \
    }                                                                    \
    BOOL Name() const {                                                  \
        return Name##_;                                                  \
    }                                                                    \
                                                                         \
  private:                                                               \
    BOOL Name##_ = initial;

    STANDIN_SETTING(IsScriptEnabled, TRUE)
    STANDIN_SETTING(IsWebMessageEnabled, TRUE)
    STANDIN_SETTING(AreDefaultScriptDialogsEnabled, TRUE)
    STANDIN_SETTING(IsStatusBarEnabled, TRUE)
    STANDIN_SETTING(AreDevToolsEnabled, TRUE)
    STANDIN_SETTING(AreDefaultContextMenusEnabled, TRUE)
    STANDIN_SETTING(AreHostObjectsAllowed, TRUE)
    STANDIN_SETTING(IsZoomControlEnabled, TRUE)
    STANDIN_SETTING(IsBuiltInErrorPageEnabled, TRUE)
    STANDIN_SETTING(AreBrowserAcceleratorKeysEnabled, TRUE)
    STANDIN_SETTING(IsPasswordAutosaveEnabled, FALSE)
    STANDIN_SETTING(IsGeneralAutofillEnabled, TRUE)
    STANDIN_SETTING(IsPinchZoomEnabled, TRUE)
    STANDIN_SETTING(IsSwipeNavigationEnabled, TRUE)
    STANDIN_SETTING(IsReputationCheckingRequired, TRUE)
    STANDIN_SETTING(IsNonClientRegionSupportEnabled, FALSE)
#undef STANDIN_SETTING

  public:
    // Every setting expanded above ends in a private section, so public has to be opened again
    // before these. They are pure virtual in the interface and need a definition, or the class
    // could not be instantiated; no field here keeps a value for them.
    STANDIN_UNMODELLED("Settings", get_UserAgent, (LPWSTR*))
    STANDIN_UNMODELLED("Settings", put_UserAgent, (LPCWSTR))
    STANDIN_UNMODELLED("Settings", get_HiddenPdfToolbarItems, (COREWEBVIEW2_PDF_TOOLBAR_ITEMS*))
    STANDIN_UNMODELLED("Settings", put_HiddenPdfToolbarItems, (COREWEBVIEW2_PDF_TOOLBAR_ITEMS))

  private:
    // Private, so neither a stack object nor an outside delete compiles: the object can end only
    // from within the class, by way of its reference count.
    ~Settings() = default;
    Counted counted_;
};

// One page as the app sees it, plus the commands with which the test acts on that page. The
// interface methods are for the app; the plain methods after them are for the test and belong on
// the UI thread, where the handlers expect to be called.
class WebView final : public WebViewLaterVersions {
  public:
    WebView(Environment* environment, Controller* controller);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        // With "first-version" set, a runtime that offers nothing newer,
        // which the shell must cope with.
        if (config().first_version)
            return query(this, riid, out, {{&IID_IUnknown, this}, {&IID_ICoreWebView2, this}});
        // Has to come after the first-version check, or a newer interface would be handed out in
        // the very run that is meant to lack it. With first_version set, ICoreWebView2_2 is in no
        // table; without it, later_web_view_version decides, and the first interface still has its
        // own entry below.
        if (later_web_view_version(riid)) return query(this, riid, out, {{&riid, this}});
        return query(this, riid, out, {{&IID_IUnknown, this}, {&IID_ICoreWebView2, this}});
    }
    STANDIN_REFCOUNT

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    // By the WebView2 convention the string belongs to the caller, who frees it with
    // CoTaskMemFree. It therefore has to be a fresh allocation, not a pointer into source_.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override;
    // The token written to `t` is the only handle on the registration: the matching remove call
    // takes the token, not the handler. This holds for every add and remove pair in these classes.
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                     EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* h,
                                                 EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*,
                                                EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*,
                                                 EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* h, EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken t) override;
    // Frames have their own pair of navigation events, though the handler types are those of the
    // main document. A handler registered only for NavigationStarting is not one for frames.
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* h, EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* h, EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(
        ICoreWebView2ScriptDialogOpeningEventHandler* h, EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(
        ICoreWebView2PermissionRequestedEventHandler* h, EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                                EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken t) override;
    // The outcome comes through `h`, which receives the id that
    // RemoveScriptToExecuteOnDocumentCreated takes later. In WebView2 such a script runs in
    // documents created afterwards, not in the one already shown.
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) override;
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler* h) override;
    HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                             ICoreWebView2CapturePreviewCompletedHandler*) override;
    HRESULT STDMETHODCALLTYPE Reload() override;
    // The argument must already be JSON: the text 1 stands for a number here, while the same text
    // through PostWebMessageAsString stands for a string.
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                     EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
        LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override;
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override;
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE GoBack() override;
    HRESULT STDMETHODCALLTYPE GoForward() override;
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
        LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                     EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
        ICoreWebView2DocumentTitleChangedEventHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override;
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override;
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;
    HRESULT STDMETHODCALLTYPE
    add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
                                         EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE
        remove_ContainsFullScreenElementChanged(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override;
    // Registering a handler is not enough by itself. In WebView2 it hears only of requests that
    // match a filter added with AddWebResourceRequestedFilter.
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    // A filter is known by its URI and context together, so removing one takes the same pair it
    // was added with.
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
        ICoreWebView2WindowCloseRequestedEventHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override;

    // The later versions: frames and downloads are modelled, the rest named.
    HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(
        ICoreWebView2WebResourceResponseReceivedEventHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE
    NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest*) override;
    HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler*,
                                                   EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE get_CookieManager(ICoreWebView2CookieManager**) override;
    HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) override;
    HRESULT STDMETHODCALLTYPE TrySuspend(ICoreWebView2TrySuspendCompletedHandler*) override;
    HRESULT STDMETHODCALLTYPE Resume() override;
    HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(
        LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) override;
    HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR) override;
    HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* h,
                                               EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* h,
                                                   EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_ScreenCaptureStarting(
        ICoreWebView2ScreenCaptureStartingEventHandler* h, EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_ScreenCaptureStarting(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE
    get_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL* level) override;
    HRESULT STDMETHODCALLTYPE
    put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) override;
    HRESULT STDMETHODCALLTYPE add_NotificationReceived(
        ICoreWebView2NotificationReceivedEventHandler* h, EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_NotificationReceived(EventRegistrationToken t) override;

    // A view keeps its menu handling in context_menus_, which also serves the test's right click
    // and choice of an entry, so handler and command work on the same menu.
    HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(
        ICoreWebView2ContextMenuRequestedEventHandler* h, EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken t) override;

    // What the page or the user does, on the test's command (UI thread).
    // `target` as ContextMenus::right_click takes it.
    void user_right_clicks(const std::wstring& target, const std::wstring& link);
    // Works on the menu that user_right_clicks brought up, so that call comes first. The entry is
    // found by its text, and two entries with the same label cannot be told apart.
    void user_chooses_menu_entry(const std::wstring& label);
    // Kept apart from script_navigates because an app can ask in NavigationStarting whether the
    // user began the navigation; Navigation::by_user carries that difference through the steps.
    void user_navigates(const std::wstring& uri, const std::wstring& modifiers);
    void script_navigates(const std::wstring& uri);
    void script_opens_window(const std::wstring& uri);
    // The frame is named by its URI alone, here and in the other frame commands, so a test that
    // needs to address two frames separately has to give them different URIs.
    void frame_navigates(const std::wstring& uri);
    // `source`: the document that posted, when the view has left it since.
    void page_posts(const std::wstring& text, const std::wstring& source = {});
    void frame_posts(const std::wstring& frame_uri, const std::wstring& text);
    // A frame within a frame: this SDK's web view neither reports it nor
    // delivers its messages to any handler.
    void nested_frame_posts(const std::wstring& frame_uri, const std::wstring& text);
    // A link of the page's starts a download of `uri`.
    void download(const std::wstring& uri);
    // The page (or one of its frames) asks for `uri` as a resource of the
    // kind `context` (an image, a script, a fetch...).
    void page_requests(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
    // `default_text` matters for a prompt only; script alerts and confirmations have no text to
    // fill in.
    void script_dialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::wstring& message,
                       const std::wstring& default_text);
    // `uri`: the page or frame that asks; empty for the page shown.
    void permission_asked(COREWEBVIEW2_PERMISSION_KIND kind, const std::wstring& uri);
    // The page (or the frame at `uri`) calls getDisplayMedia.
    void screen_capture_asked(const std::wstring& uri);
    // The page (or its frame at `frame_uri`) shows a notification.
    void page_notifies(const std::wstring& frame_uri, const std::wstring& title,
                       const std::wstring& body);
    void user_goes_back();
    // The page's script guards its document (a "leave page?" handler for an
    // unsent draft): leaving it asks first.
    void page_guards_leaving();
    // The kind decides how far the damage goes. A lost render process concerns this view's page,
    // while a lost browser process takes down every view of the environment, which is what
    // Environment::browser_exited is for.
    void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    // A file from another program let go of over the page (drops.cpp).
    void user_drops(const std::wstring& path, bool taken_by_page);
    // The page's element goes full screen or leaves it; Escape, the
    // runtime's own key, leaves it.
    void page_full_screen(bool on);
    void user_presses_escape();
    // The next navigation's request fails, as when the network does.
    void fail_next(COREWEBVIEW2_WEB_ERROR_STATUS status) { fail_next_ = status; }

    // The controller closed, or the browser process went: the view takes no
    // calls any more and lets its handlers go.
    void close();
    bool closed() const { return closed_; }
    Environment* environment() const { return environment_.get(); }
    // Dereferences without a check, so settings_ has to be set from construction on and stay set,
    // even after close().
    const Settings& settings() const { return *settings_.get(); }

  private:
    ~WebView();

    // The steps below take this by value, so a step that runs later, after a deferral or a fetch,
    // does not depend on its caller's copy. The default id 0 is also what active_ uses for "none",
    // so a real navigation needs a nonzero id. With history_ holding a, b and c, going back from c
    // carries history_index 1, while following a link carries -1.
    struct Navigation {
        UINT64 id = 0;
        std::wstring uri;
        bool by_user = false;
        int history_index = -1;  // a history entry revisited, or -1 for a new one
    };

    HRESULT usable(const char* method);
    void start(std::wstring uri, bool by_user, int history_index);
    // Comes before NavigationStarting, since a guarded document may keep the user on it. The
    // navigation is handed over whole so that it can go on once the question has been answered.
    void leave_document(Navigation nav);
    // WebView2 raises NavigationStarting again for a server redirect, within the same navigation.
    // `redirected` marks such a repeat, and nav.id has to stay the same across it.
    void starting(Navigation nav, bool redirected);
    void fetch(Navigation nav);
    // `args` is the object the app's WebResourceRequested handler was given. In WebView2 a handler
    // that sets a response on it replaces the network's answer, and one that sets none lets the
    // request go on.
    void resource_answered(Navigation nav, WebResourceRequestedArgs* args);
    void fetched(Navigation nav, const FetchResult& result);
    // Takes a URI and no Navigation: an image or script the page loads is not a navigation, and
    // its outcome must not complete the one recorded in active_.
    void resource_to_network(const std::wstring& uri);
    void loaded(Navigation nav, int status, const std::string& body);
    void failed(Navigation nav, COREWEBVIEW2_WEB_ERROR_STATUS status);
    // Both arguments must be copies made before source_ and title_ are overwritten. They arrive by
    // reference, so passing the members themselves would compare each new value with itself and
    // show no change.
    void document_changed(const std::wstring& old_source, const std::wstring& old_title);
    // `status` is about the connection and `http_status` about the server's answer. A page that
    // comes back as 404 has reached a server, so the two cannot be folded into one value.
    void completed(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status);
    bool filtered(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const;
    // The pointer is borrowed from frames_. drop_frames lets go of those references, so do not
    // keep the result across a change of document without taking a reference.
    Frame* frame_for(const std::wstring& uri);
    void drop_frames();
    // Told to the app only when it changes.
    void full_screen_is(bool on);
    // What a script of the app's does to the page's full screen.
    void script_ran(const std::wstring& script);
    // Takes an origin, meaning scheme, host and port, where page_notifies takes the frame's URI:
    // notifications belong to an origin, not to a single page of it.
    void deliver_notification(const std::wstring& origin, const std::wstring& title,
                              const std::wstring& body);

    // Declared first and so destroyed last, after the handlers, the frames and the reference to
    // the environment have gone.
    Counted counted_;
    // Keeps the environment alive for as long as the view exists. Environment::views_ points back
    // without counting; a counted reference there would keep both alive for good.
    Ref<Environment> environment_;
    // A plain pointer, because the controller already holds a counted reference to this view and a
    // second one would make a cycle. The app may hold the view longer than the controller lives,
    // so this must not be followed once the controller is gone. It has no initialiser, so the
    // constructor has to set it.
    Controller* controller_;  // owns this view
    Ref<Settings> settings_;
    // Needed although the object is still there: the app's own references can keep a closed view
    // in memory, and calls on it have to be refused. Letting the handlers go at the same point
    // also breaks the cycle that arises when a handler holds the view.
    bool closed_ = false;
    // Separate from closed_, as losing the page's process does not close the view. In WebView2 a
    // reload can bring such a page back, while a closed view stays closed.
    bool render_process_gone_ = false;
    // Belongs to the document, not the view: the next document must start without it, or leaving
    // an unguarded page would raise the question too.
    bool guarded_ = false;  // the document's page asks before it is left
    // The change event carries no value, so a handler reads get_ContainsFullScreenElement. This
    // must therefore hold the new state before the event is raised.
    bool full_screen_ = false;  // an element of the page is full screen

    std::wstring source_ = L"about:blank";
    std::wstring title_;
    // Starts empty although source_ already reads about:blank: the initial blank page is no entry.
    // That is why history_index_ begins at -1, and the first entry gets index 0.
    std::vector<std::wstring> history_;
    int history_index_ = -1;
    UINT64 active_ = 0;  // the navigation under way, 0 for none
    // A plain list that does not merge duplicates by itself: the same URI and context pushed twice
    // are two entries.
    std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters_;
    int document_scripts_ = 0;
    // UNKNOWN is the resting value, so fail_next with that status cannot be told from no request
    // at all. There is room for one status only: a second call before the next navigation replaces
    // the first.
    COREWEBVIEW2_WEB_ERROR_STATUS fail_next_ = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL memory_level_ =
        COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL;

    Event<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
    // Shares its handler type with navigation_starting_, as the two completed events share theirs,
    // so the compiler will not notice a handler registered with, or an event raised on, the wrong
    // one.
    Event<ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting_;
    Event<ICoreWebView2ContentLoadingEventHandler> content_loading_;
    Event<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
    Event<ICoreWebView2NavigationCompletedEventHandler> frame_navigation_completed_;
    Event<ICoreWebView2ScriptDialogOpeningEventHandler> script_dialog_opening_;
    Event<ICoreWebView2PermissionRequestedEventHandler> permission_requested_;
    Event<ICoreWebView2ProcessFailedEventHandler> process_failed_;
    Event<ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
    Event<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
    Event<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested_;
    Event<ICoreWebView2SourceChangedEventHandler> source_changed_;
    Event<ICoreWebView2HistoryChangedEventHandler> history_changed_;
    // Like history_changed_, an event without data: the handler asks the view for the present
    // title, so title_ must be updated before this is raised.
    Event<ICoreWebView2DocumentTitleChangedEventHandler> title_changed_;
    Event<ICoreWebView2ContainsFullScreenElementChangedEventHandler> full_screen_changed_;
    Event<ICoreWebView2WindowCloseRequestedEventHandler> window_close_requested_;
    Event<ICoreWebView2FrameCreatedEventHandler> frame_created_;
    Event<ICoreWebView2DownloadStartingEventHandler> download_starting_;
    Event<ICoreWebView2ScreenCaptureStartingEventHandler> screen_capture_starting_;
    Event<ICoreWebView2NotificationReceivedEventHandler> notification_received_;
    std::vector<Ref<Frame>> frames_;  // of the document shown
    ContextMenus context_menus_;
};

// Holds what concerns the window rather than the page: place, visibility, zoom, focus and keys. It
// owns its view, and the app reaches the page through get_CoreWebView2.
class Controller final : public ControllerLaterVersions {
  public:
    Controller(Environment* environment, HWND parent);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (controller_version(riid)) return query(this, riid, out, {{&riid, this}});
        return query(this, riid, out, {{&IID_IUnknown, this}});
    }
    STANDIN_REFCOUNT

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
    // A RECT holds edges, not a size: {10, 20, 110, 70} is 100 wide and 50 high, measured in the
    // parent window's client area.
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override;
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override;
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* h,
                                                    EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken t) override;
    // Changes both in one call, so the page is not laid out in between at the new size with the
    // old zoom.
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                     EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*,
                                           EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*,
                                            EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
        ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    // The app may still hold the controller or the view afterwards, which is why each of them
    // keeps its own closed_ flag.
    HRESULT STDMETHODCALLTYPE Close() override;
    // Hands out a counted reference that the caller has to release, unlike view(), which lends a
    // plain pointer to the test's side.
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override;
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override;
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override;
    HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override;

    // The user zooms with the keys or the wheel.
    void user_zooms(double zoom);
    // A key of the web view's own goes down, with the modifiers held.
    void user_presses(UINT key, bool ctrl, bool shift, bool alt);
    WebView* view() const { return view_.get(); }

  private:
    ~Controller();
    HRESULT usable(const char* method);
    void zoom_to(double zoom);

    Counted counted_;
    Ref<Environment> environment_;
    Ref<WebView> view_;
    // The app's window, neither created nor destroyed here. It has no initialiser, so the
    // constructor must set it.
    HWND parent_;
    // All zeros, so the view has no area until the app sets bounds, even though visible_ starts as
    // TRUE.
    RECT bounds_{};
    BOOL visible_ = TRUE;
    // A factor, not a percentage: 1.0 is the normal size and 1.5 shows the page at 150 percent.
    double zoom_ = 1.0;
    // The alpha value comes first, then red, green and blue, so this is opaque white; {0, 255,
    // 255, 255} would be fully transparent.
    COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
    BOOL allow_external_drop_ = TRUE;
    bool closed_ = false;
    Event<ICoreWebView2ZoomFactorChangedEventHandler> zoom_factor_changed_;
    Event<ICoreWebView2MoveFocusRequestedEventHandler> move_focus_requested_;
    Event<ICoreWebView2FocusChangedEventHandler> got_focus_, lost_focus_;
    Event<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_key_pressed_;
};

// Stands for one browser process and what its views share. Schemes, version and arguments come in
// through the constructor, and no method is declared to change them, so other values take a new
// environment.
class Environment final : public EnvironmentLaterVersions {
  public:
    Environment(std::vector<std::wstring> schemes, std::wstring version, std::wstring arguments);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (environment_version(riid)) return query(this, riid, out, {{&riid, this}});
        return query(this, riid, out, {{&IID_IUnknown, this}});
    }
    STANDIN_REFCOUNT

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** out) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
        ICoreWebView2NewBrowserVersionAvailableEventHandler* h, EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(
        ICoreWebView2BrowserProcessExitedEventHandler* h, EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE CreateContextMenuItem(LPCWSTR label, IStream* icon,
                                                    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
                                                    ICoreWebView2ContextMenuItem** out) override;

    bool custom_scheme(const std::wstring& scheme) const;
    // The browser process ended: every view of this environment fails and
    // closes; only a new environment works again.
    void browser_exited();
    bool gone() const { return gone_; }
    const std::wstring& arguments() const { return arguments_; }
    // Stores the pointer without a reference and without looking for a duplicate, so each view
    // must report itself once and call view_closed before it is destroyed, or views_ would be left
    // with a dangling pointer.
    void view_opened(WebView* view) { views_.push_back(view); }
    void view_closed(WebView* view);

  private:
    ~Environment();
    // The browser process ends by itself once its last view has closed and
    // the app holds the environment no more.
    void end_if_unused();
    // The exit kind is either normal or failed, which lets one BrowserProcessExited event serve
    // both a process that ended unused and one that died under its views.
    void ended(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind);

    Counted counted_;
    std::vector<std::wstring> schemes_;
    std::wstring version_;
    std::wstring arguments_;  // the browser process's additional arguments
    // Needed because the app can hold the environment after its process has ended; the object then
    // remains, but can no longer give a working view.
    bool gone_ = false;
    // view_closed changes this list, so code that closes views in a loop should walk a copy. It
    // should also hold a reference to the environment meanwhile, since a view let go may have held
    // the last one.
    std::vector<WebView*> views_;  // open views, which hold this environment
    Event<ICoreWebView2NewBrowserVersionAvailableEventHandler> new_version_;
    Event<ICoreWebView2BrowserProcessExitedEventHandler> browser_process_exited_;
};

// The view the test's page commands go to: the one made last and still open.
WebView* current_view();
// A plain pointer with no reference added: look it up again for each command instead of keeping
// it, as the controller may close in between.
Controller* current_controller();

}  // namespace standin
