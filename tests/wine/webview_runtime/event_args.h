// The event arguments, requests, responses and deferrals the stand-in hands
// to the shell's handlers. Each records nothing by itself: the web view
// records what the handlers left in them once they have returned.
#pragma once

#include <objidl.h>

#include <map>
#include <optional>

#include "standin.h"

namespace standin {

// Goes first in a modelled method, ahead of the null checks, so a call with a bad out pointer is
// still passed to entered(). It needs a member named counted_, whose kind() names the object.
#define STANDIN_ENTER(method) entered(counted_.kind(), method)

// A BOOL the app reads and sets on event arguments, kept in `member`.
#define STANDIN_BOOL_PROPERTY(Name, member)                      \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { \
        STANDIN_ENTER("get_" #Name);                             \
        return give(value, member);                              \
    }                                                            \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {  \
        STANDIN_ENTER("put_" #Name);                             \
        member = value;                                          \
        return S_OK;                                             \
    }

// A deferral: the event's outcome waits until Complete is called.
class Deferral final : public ICoreWebView2Deferral {
  public:
    Deferral() : counted_("Deferral") {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        // IUnknown and the interface resolve to the same pointer, which COM needs to tell whether
        // two pointers are one object.
        return query(this, riid, out,
                     {{&IID_IUnknown, static_cast<ICoreWebView2Deferral*>(this)},
                      {&IID_ICoreWebView2Deferral, static_cast<ICoreWebView2Deferral*>(this)}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE Complete() override {
        STANDIN_ENTER("Complete");
        // A second Complete gets an error and returns before post, so the continuation can't run
        // twice.
        if (completed_) {
            fault("a deferral was completed twice");
            return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        }
        // Set before posting, so that a when_complete that comes after this posts its own
        // continuation instead of storing one nobody would run.
        completed_ = true;
        // Empty when Complete came while the handlers were still running: when_complete then does
        // the posting. Moving the function out means the posted work doesn't need this Deferral to
        // stay alive. It is posted, not called, so it doesn't run inside the app's call to
        // Complete.
        if (then_) post(std::move(then_));
        return S_OK;
    }
    bool completed() const { return completed_; }
    // Runs `then` once Complete has been called (later, from the loop).
    void when_complete(std::function<void()> then) {
        // Covers both orders. Complete first: completed_ is true and the continuation is posted
        // here. Complete later: it waits in then_ and Complete posts it. There is room for one
        // continuation; a second call before Complete would replace the first.
        if (completed_)
            post(std::move(then));
        else
            then_ = std::move(then);
    }

  private:
    // Private, so the object can't sit on the stack or be deleted from outside; it ends through
    // its reference count. Deferrable holds a reference too, so the check runs only after both the
    // app and the event arguments have let go.
    ~Deferral() {
        // The page would wait for ever: the shell took the deferral and
        // dropped it without completing it.
        if (!completed_) fault("a deferral was released without being completed");
    }
    Counted counted_;
    bool completed_ = false;
    std::function<void()> then_;
};

// What the arguments that offer a deferral share.
class Deferrable {
  public:
    // Does the work behind each GetDeferral in this file. The arguments keep their own reference
    // and the caller gets another, which it has to release.
    HRESULT get_deferral(ICoreWebView2Deferral** out) {
        if (!out) return E_POINTER;
        // Made on the first request and shared after that: two handlers that both ask get the same
        // object, so one Complete settles the event and a second one is the fault Deferral
        // reports.
        if (!deferral_) deferral_ = Ref<Deferral>::adopt(new Deferral);
        *out = deferral_.get();
        (*out)->AddRef();
        return S_OK;
    }
    // After the handlers returned: runs `then` now, or once the deferral
    // taken is completed.
    void then(std::function<void()> next) {
        // Without a deferral, next runs here, before then returns; with one it runs later from the
        // loop, even if Complete was already called. Captures must therefore stay valid beyond the
        // caller's frame.
        if (deferral_)
            deferral_->when_complete(std::move(next));
        else
            next();
    }

    // A deferral was taken and is not completed yet.
    bool deferred() const { return deferral_ && !deferral_->completed(); }

  private:
    Ref<Deferral> deferral_;
};

// One list of headers behind both the request and the response interface. Methods that both
// declare, such as GetHeader and Contains, are overridden once for the two; SetHeader and
// RemoveHeader belong to the request side, AppendHeader to the response side.
class HttpHeaders final : public ICoreWebView2HttpRequestHeaders,
                          public ICoreWebView2HttpResponseHeaders {
  public:
    HttpHeaders() : counted_("HttpHeaders") {}
    // "Name: value" lines, as CreateWebResourceResponse takes them.
    static Ref<HttpHeaders> parse(std::wstring_view text);
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        // Both bases derive from IUnknown, so a plain this would be ambiguous. The request side is
        // chosen for IUnknown each time, which keeps the object's identity the same whichever
        // interface the caller started from.
        return query(static_cast<ICoreWebView2HttpRequestHeaders*>(this), riid, out,
                     {{&IID_IUnknown, static_cast<ICoreWebView2HttpRequestHeaders*>(this)},
                      {&IID_ICoreWebView2HttpRequestHeaders,
                       static_cast<ICoreWebView2HttpRequestHeaders*>(this)},
                      {&IID_ICoreWebView2HttpResponseHeaders,
                       static_cast<ICoreWebView2HttpResponseHeaders*>(this)}});
    }
    // One AddRef and Release pair serves both bases, so references taken through either interface
    // share one count.
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR,
                                         ICoreWebView2HttpHeadersCollectionIterator**) override {
        return unmodelled(counted_.kind(), "GetHeaders");
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override;
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator**) override {
        return unmodelled(counted_.kind(), "GetIterator");
    }
    std::optional<std::wstring> find(std::wstring_view name) const;

  private:
    ~HttpHeaders() = default;
    Counted counted_;
    // Name and value pairs in a vector, not a map, so the order is kept and a name such as
    // Set-Cookie can appear more than once.
    std::vector<std::pair<std::wstring, std::wstring>> headers_;
};

// The request as an app sees it through WebResourceRequestedArgs. It starts as a GET with no
// headers, and what the string setters write is what the getters return next.
class WebResourceRequest final : public ICoreWebView2WebResourceRequest {
  public:
    explicit WebResourceRequest(std::wstring uri)
        : counted_("WebResourceRequest"),
          uri_(std::move(uri)),
          headers_(Ref<HttpHeaders>::adopt(new HttpHeaders)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out,
                     {{&IID_IUnknown, this}, {&IID_ICoreWebView2WebResourceRequest, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        STANDIN_ENTER("get_Uri");
        return copy_out(uri_, uri);
    }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override {
        STANDIN_ENTER("put_Uri");
        // A null string is taken as an empty one, since a std::wstring can't be assigned from a
        // null pointer. The other string setters in this file do the same.
        uri_ = uri ? uri : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        STANDIN_ENTER("get_Method");
        return copy_out(method_, method);
    }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override {
        STANDIN_ENTER("put_Method");
        method_ = method ? method : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        STANDIN_ENTER("get_Content");
        // Success with a null stream: a caller has to test the pointer, not just the HRESULT.
        if (!content) return E_POINTER;
        *content = nullptr;  // a GET has none
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override {
        return unmodelled(counted_.kind(), "put_Content");
    }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
        STANDIN_ENTER("get_Headers");
        // The caller gets the live header object with a reference of its own, not a copy, so a
        // header it sets is then part of this request.
        if (!headers) return E_POINTER;
        *headers = headers_.get();
        (*headers)->AddRef();
        return S_OK;
    }

  private:
    ~WebResourceRequest() = default;
    Counted counted_;
    std::wstring uri_;
    std::wstring method_ = L"GET";
    Ref<HttpHeaders> headers_;
};

// What the app answers a request with. The app changes it through the COM methods; the web view
// reads it back through body, status and headers, of which the last two plainly bypass
// STANDIN_ENTER.
class WebResourceResponse final : public ICoreWebView2WebResourceResponse {
  public:
    // The header text is parsed into strings that HttpHeaders owns, so the view passed in need
    // only last through the constructor. Status and reason are stored as given, with no check that
    // they match: 404 with OK is kept.
    WebResourceResponse(IStream* content, int status, std::wstring reason,
                        std::wstring_view headers)
        : counted_("WebResourceResponse"),
          content_(content),
          status_(status),
          reason_(std::move(reason)),
          headers_(HttpHeaders::parse(headers)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out,
                     {{&IID_IUnknown, this}, {&IID_ICoreWebView2WebResourceResponse, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        STANDIN_ENTER("get_Content");
        return content_.copy_to(content);
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
        STANDIN_ENTER("put_Content");
        content_ = Ref<IStream>(content);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
        STANDIN_ENTER("get_Headers");
        if (!headers) return E_POINTER;
        *headers = headers_.get();
        (*headers)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
        STANDIN_ENTER("get_StatusCode");
        return give(status, status_);
    }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
        STANDIN_ENTER("put_StatusCode");
        status_ = status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
        STANDIN_ENTER("get_ReasonPhrase");
        return copy_out(reason_, reason);
    }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
        STANDIN_ENTER("put_ReasonPhrase");
        reason_ = reason ? reason : L"";
        return S_OK;
    }

    // The whole body, read on the UI thread as the runtime reads it.
    std::string body() const;
    int status() const { return status_; }
    const HttpHeaders& headers() const { return *headers_.get(); }

  private:
    ~WebResourceResponse() = default;
    Counted counted_;
    Ref<IStream> content_;
    int status_;
    std::wstring reason_;
    Ref<HttpHeaders> headers_;
};

// Carries one request to the app's handlers and the answer back. As it is Deferrable, the answer
// may come after the handlers returned, so response() should be read from the continuation given
// to then.
class WebResourceRequestedArgs final : public ICoreWebView2WebResourceRequestedEventArgs,
                                       public Deferrable {
  public:
    WebResourceRequestedArgs(std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
        : counted_("WebResourceRequestedArgs"),
          request_(Ref<WebResourceRequest>::adopt(new WebResourceRequest(std::move(uri)))),
          context_(context) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(
            this, riid, out,
            {{&IID_IUnknown, this}, {&IID_ICoreWebView2WebResourceRequestedEventArgs, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        STANDIN_ENTER("get_Request");
        if (!request) return E_POINTER;
        *request = request_.get();
        (*request)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
        STANDIN_ENTER("get_Response");
        if (!response) return E_POINTER;
        *response = response_.get();
        // Null is a normal result: no response has been set yet.
        if (*response) (*response)->AddRef();
        return S_OK;
    }
    // Takes any ICoreWebView2WebResourceResponse, but response_ holds the concrete
    // WebResourceResponse, so the definition has to get from the interface to that class. The
    // concrete type is what gives the web view body and status.
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        STANDIN_ENTER("GetDeferral");
        return get_deferral(deferral);
    }
    HRESULT STDMETHODCALLTYPE
    get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
        STANDIN_ENTER("get_ResourceContext");
        return give(context, context_);
    }
    // Borrowed: no reference is added for the caller. Null when the app left the request
    // unanswered.
    WebResourceResponse* response() const { return response_.get(); }

  private:
    ~WebResourceRequestedArgs() = default;
    Counted counted_;
    Ref<WebResourceRequest> request_;
    Ref<WebResourceResponse> response_;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
};

// Lets a handler cancel a navigation before it goes on. It isn't Deferrable, so the decision has
// to be in cancel_ when the handlers return.
class NavigationStartingArgs final : public ICoreWebView2NavigationStartingEventArgs {
  public:
    // The id is the one to pass on to ContentLoadingArgs and NavigationCompletedArgs, so that an
    // app can match the events of one navigation.
    NavigationStartingArgs(std::wstring uri, bool by_user, bool redirected, UINT64 id)
        : counted_("NavigationStartingArgs"),
          uri_(std::move(uri)),
          by_user_(by_user),
          redirected_(redirected),
          id_(id),
          headers_(Ref<HttpHeaders>::adopt(new HttpHeaders)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(
            this, riid, out,
            {{&IID_IUnknown, this}, {&IID_ICoreWebView2NavigationStartingEventArgs, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        STANDIN_ENTER("get_Uri");
        return copy_out(uri_, uri);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        STANDIN_ENTER("get_IsUserInitiated");
        return give(value, by_user_);
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
        STANDIN_ENTER("get_IsRedirected");
        return give(value, redirected_);
    }
    HRESULT STDMETHODCALLTYPE
    get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override {
        STANDIN_ENTER("get_RequestHeaders");
        if (!headers) return E_POINTER;
        *headers = headers_.get();
        (*headers)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        STANDIN_ENTER("get_Cancel");
        return give(cancel, cancel_);
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        STANDIN_ENTER("put_Cancel");
        cancel_ = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        STANDIN_ENTER("get_NavigationId");
        return give(id, id_);
    }
    // Any non-zero BOOL counts as true: after put_Cancel(-1) this returns true, while get_Cancel
    // works from the stored -1.
    bool cancelled() const { return cancel_; }

  private:
    ~NavigationStartingArgs() = default;
    Counted counted_;
    std::wstring uri_;
    BOOL by_user_, redirected_;
    UINT64 id_;
    BOOL cancel_ = FALSE;
    Ref<HttpHeaders> headers_;
};

// Reports how a navigation ended. Success, web error status and HTTP status are independent values
// from the constructor; nothing here makes them agree, so the caller has to pass a consistent set.
class NavigationCompletedArgs final : public ICoreWebView2NavigationCompletedEventArgs2 {
  public:
    NavigationCompletedArgs(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                            int http_status)
        : counted_("NavigationCompletedArgs"),
          id_(id),
          success_(success),
          status_(status),
          http_status_(http_status) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        // Version 2 derives from the first version, so both IIDs get the same pointer. Without the
        // second entry a caller could not reach get_HttpStatusCode.
        return query(this, riid, out,
                     {{&IID_IUnknown, this},
                      {&IID_ICoreWebView2NavigationCompletedEventArgs, this},
                      {&IID_ICoreWebView2NavigationCompletedEventArgs2, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
        STANDIN_ENTER("get_IsSuccess");
        return give(value, success_);
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override {
        STANDIN_ENTER("get_WebErrorStatus");
        return give(value, status_);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        STANDIN_ENTER("get_NavigationId");
        return give(id, id_);
    }
    HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) override {
        STANDIN_ENTER("get_HttpStatusCode");
        return give(value, http_status_);
    }

  private:
    ~NavigationCompletedArgs() = default;
    Counted counted_;
    UINT64 id_;
    BOOL success_;
    COREWEBVIEW2_WEB_ERROR_STATUS status_;
    int http_status_;
};

// Read-only: an app can look at the id and the error page flag but change nothing.
class ContentLoadingArgs final : public ICoreWebView2ContentLoadingEventArgs {
  public:
    ContentLoadingArgs(UINT64 id, bool error_page)
        : counted_("ContentLoadingArgs"), id_(id), error_page_(error_page) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out,
                     {{&IID_IUnknown, this}, {&IID_ICoreWebView2ContentLoadingEventArgs, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override {
        STANDIN_ENTER("get_IsErrorPage");
        return give(value, error_page_);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        STANDIN_ENTER("get_NavigationId");
        return give(id, id_);
    }

  private:
    ~ContentLoadingArgs() = default;
    Counted counted_;
    UINT64 id_;
    BOOL error_page_;
};

// Read-only too. The flag separates a move to a new document from a change of address within the
// same one, such as a new fragment.
class SourceChangedArgs final : public ICoreWebView2SourceChangedEventArgs {
  public:
    explicit SourceChangedArgs(bool new_document)
        : counted_("SourceChangedArgs"), new_document_(new_document) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out,
                     {{&IID_IUnknown, this}, {&IID_ICoreWebView2SourceChangedEventArgs, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* value) override {
        STANDIN_ENTER("get_IsNewDocument");
        return give(value, new_document_);
    }

  private:
    ~SourceChangedArgs() = default;
    Counted counted_;
    BOOL new_document_;
};

// Asks the app what to do about a window the page wants to open. The app can mark it handled,
// supply a view of its own, or take a deferral and decide later, so handled and has_new_window are
// final only once the continuation given to then runs.
class NewWindowArgs final : public ICoreWebView2NewWindowRequestedEventArgs, public Deferrable {
  public:
    NewWindowArgs(std::wstring uri, bool by_user)
        : counted_("NewWindowRequestedArgs"), uri_(std::move(uri)), by_user_(by_user) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(
            this, riid, out,
            {{&IID_IUnknown, this}, {&IID_ICoreWebView2NewWindowRequestedEventArgs, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        STANDIN_ENTER("get_Uri");
        return copy_out(uri_, uri);
    }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* view) override {
        STANDIN_ENTER("put_NewWindow");
        // Holds the view in a Ref so that it is still there when a deferred event is finished,
        // even if the app has released its own pointer.
        new_window_ = Ref<ICoreWebView2>(view);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** view) override {
        STANDIN_ENTER("get_NewWindow");
        return new_window_.copy_to(view);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        STANDIN_ENTER("put_Handled");
        handled_ = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        STANDIN_ENTER("get_Handled");
        return give(handled, handled_);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        STANDIN_ENTER("get_IsUserInitiated");
        return give(value, by_user_);
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        STANDIN_ENTER("GetDeferral");
        return get_deferral(deferral);
    }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override {
        return unmodelled(counted_.kind(), "get_WindowFeatures");
    }
    bool handled() const { return handled_; }
    bool has_new_window() const { return static_cast<bool>(new_window_); }

  private:
    ~NewWindowArgs() = default;
    Counted counted_;
    std::wstring uri_;
    BOOL by_user_;
    BOOL handled_ = FALSE;
    Ref<ICoreWebView2> new_window_;
};

// Lets the app answer a script dialog of the page. Accept and put_ResultText only store the
// answer; it can be collected through accepted and result_text once the handlers have returned and
// the deferral, if one was taken, is completed.
class ScriptDialogArgs final : public ICoreWebView2ScriptDialogOpeningEventArgs, public Deferrable {
  public:
    ScriptDialogArgs(std::wstring uri, COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::wstring message,
                     std::wstring default_text)
        : counted_("ScriptDialogOpeningArgs"),
          uri_(std::move(uri)),
          kind_(kind),
          message_(std::move(message)),
          default_text_(std::move(default_text)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(
            this, riid, out,
            {{&IID_IUnknown, this}, {&IID_ICoreWebView2ScriptDialogOpeningEventArgs, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        STANDIN_ENTER("get_Uri");
        return copy_out(uri_, uri);
    }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override {
        STANDIN_ENTER("get_Kind");
        return give(kind, kind_);
    }
    HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override {
        STANDIN_ENTER("get_Message");
        return copy_out(message_, message);
    }
    HRESULT STDMETHODCALLTYPE Accept() override {
        STANDIN_ENTER("Accept");
        // There is no call to undo this. An app that declines simply doesn't call Accept, and
        // accepted() stays false.
        accepted_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) override {
        STANDIN_ENTER("get_DefaultText");
        return copy_out(default_text_, text);
    }
    HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) override {
        STANDIN_ENTER("get_ResultText");
        // Starts empty and isn't filled from the default text: for a prompt with default Ann that
        // is accepted without put_ResultText, the result is an empty string, not Ann.
        return copy_out(result_text_, text);
    }
    HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) override {
        STANDIN_ENTER("put_ResultText");
        result_text_ = text ? text : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        STANDIN_ENTER("GetDeferral");
        return get_deferral(deferral);
    }
    bool accepted() const { return accepted_; }
    const std::wstring& result_text() const { return result_text_; }

  private:
    ~ScriptDialogArgs() = default;
    Counted counted_;
    std::wstring uri_;
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
    std::wstring message_, default_text_, result_text_;
    bool accepted_ = false;
};

// Tells the app which kind of process failure occurred. Only the first version of the interface is
// in the QueryInterface table.
class ProcessFailedArgs final : public ICoreWebView2ProcessFailedEventArgs {
  public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
        : counted_("ProcessFailedArgs"), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out,
                     {{&IID_IUnknown, this}, {&IID_ICoreWebView2ProcessFailedEventArgs, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE
    get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        STANDIN_ENTER("get_ProcessFailedKind");
        return give(kind, kind_);
    }

  private:
    ~ProcessFailedArgs() = default;
    Counted counted_;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// One message from the page, held as plain text. Both message getters work from the same text_:
// one gives it as a JSON string, the other as it is.
class WebMessageArgs final : public ICoreWebView2WebMessageReceivedEventArgs {
  public:
    WebMessageArgs(std::wstring source, std::wstring text)
        : counted_("WebMessageReceivedArgs"), source_(std::move(source)), text_(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(
            this, riid, out,
            {{&IID_IUnknown, this}, {&IID_ICoreWebView2WebMessageReceivedEventArgs, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        STANDIN_ENTER("get_Source");
        return copy_out(source_, source);
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
        STANDIN_ENTER("get_WebMessageAsJson");
        // Quoted on each call: the text hi becomes a JSON string of four characters, with its
        // quotes. A text that already is JSON, such as {}, is also quoted as a string and not
        // passed through as an object.
        return copy_out(json_quote(text_), json);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        STANDIN_ENTER("TryGetWebMessageAsString");
        return copy_out(text_, text);
    }

  private:
    ~WebMessageArgs() = default;
    Counted counted_;
    std::wstring source_, text_;
};

}  // namespace standin
