// A page's frames and its downloads, as the later versions of the web view
// offer them: a frame object per frame with its own messages, and a
// download's start that the app may cancel.
#pragma once

#include "event_args.h"

namespace standin {

// One frame of the page. Its messages reach only the handlers added to it.
class Frame final : public ICoreWebView2Frame2 {
  public:
    explicit Frame(std::wstring uri) : counted_("Frame"), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        // ICoreWebView2Frame2 extends ICoreWebView2Frame, so the same pointer answers for both.
        // Messages and scripts belong to the second version, and a shell holding the first has to
        // query for it.
        return query(this, riid, out,
                     {{&IID_IUnknown, this},
                      {&IID_ICoreWebView2Frame, this},
                      {&IID_ICoreWebView2Frame2, this}});
    }
    STANDIN_REFCOUNT

    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override {
        STANDIN_ENTER("get_Name");
        // The frame has no field for a name, so the answer is the same for every frame.
        return copy_out(L"", name);
    }
    HRESULT STDMETHODCALLTYPE add_NameChanged(ICoreWebView2FrameNameChangedEventHandler* h,
                                              EventRegistrationToken* t) override {
        STANDIN_ENTER("add_NameChanged");
        // Registration works alike for every event of the frame: the list gives out a token, and
        // remove takes that token back. Of these lists, this class raises destroyed_ and
        // web_message_received_; the others take handlers and drop them in destroy().
        return name_changed_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_NameChanged(EventRegistrationToken t) override {
        STANDIN_ENTER("remove_NameChanged");
        return name_changed_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScriptWithOrigins(LPCWSTR, VARIANT*, UINT32,
                                                               LPCWSTR*) override {
        return unmodelled(counted_.kind(), "AddHostObjectToScriptWithOrigins");
    }
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override {
        return unmodelled(counted_.kind(), "RemoveHostObjectFromScript");
    }
    HRESULT STDMETHODCALLTYPE add_Destroyed(ICoreWebView2FrameDestroyedEventHandler* h,
                                            EventRegistrationToken* t) override {
        STANDIN_ENTER("add_Destroyed");
        return destroyed_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_Destroyed(EventRegistrationToken t) override {
        STANDIN_ENTER("remove_Destroyed");
        return destroyed_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE IsDestroyed(BOOL* destroyed) override {
        STANDIN_ENTER("IsDestroyed");
        // Already true while the Destroyed handlers run, because destroy() sets the flag before it
        // raises the event.
        return give(destroyed, gone_ ? TRUE : FALSE);
    }

    HRESULT STDMETHODCALLTYPE add_NavigationStarting(
        ICoreWebView2FrameNavigationStartingEventHandler* h, EventRegistrationToken* t) override {
        STANDIN_ENTER("add_NavigationStarting");
        return navigation_starting_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken t) override {
        STANDIN_ENTER("remove_NavigationStarting");
        return navigation_starting_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2FrameContentLoadingEventHandler* h,
                                                 EventRegistrationToken* t) override {
        STANDIN_ENTER("add_ContentLoading");
        return content_loading_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken t) override {
        STANDIN_ENTER("remove_ContentLoading");
        return content_loading_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
        ICoreWebView2FrameNavigationCompletedEventHandler* h, EventRegistrationToken* t) override {
        STANDIN_ENTER("add_NavigationCompleted");
        return navigation_completed_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken t) override {
        STANDIN_ENTER("remove_NavigationCompleted");
        return navigation_completed_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(
        ICoreWebView2FrameDOMContentLoadedEventHandler* h, EventRegistrationToken* t) override {
        STANDIN_ENTER("add_DOMContentLoaded");
        return dom_content_loaded_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken t) override {
        STANDIN_ENTER("remove_DOMContentLoaded");
        return dom_content_loaded_.remove(t);
    }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR,
                                            ICoreWebView2ExecuteScriptCompletedHandler*) override {
        return unmodelled(counted_.kind(), "ExecuteScript");
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        STANDIN_ENTER("PostWebMessageAsJson");
        // Once the frame is gone a post is refused and leaves no record, so a recorded line means
        // that the frame still existed at that moment.
        if (gone_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        // For a frame with address U and the message {"a":1} the line reads: frame
        // PostWebMessageAsJson to U {"a":1}. The JSON is not parsed or checked, and null is
        // recorded as empty text.
        record("frame PostWebMessageAsJson to " + narrow(uri_) + " " + narrow(json ? json : L""));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
        STANDIN_ENTER("PostWebMessageAsString");
        if (gone_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        // Differs from the JSON form in the method name alone, so the record shows which of the
        // two the shell chose.
        record("frame PostWebMessageAsString to " + narrow(uri_) + " " + narrow(text ? text : L""));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
        ICoreWebView2FrameWebMessageReceivedEventHandler* h, EventRegistrationToken* t) override {
        STANDIN_ENTER("add_WebMessageReceived");
        return web_message_received_.add(h, t);
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken t) override {
        STANDIN_ENTER("remove_WebMessageReceived");
        return web_message_received_.remove(t);
    }

    const std::wstring& uri() const { return uri_; }
    // The frame's document posts `text` to the host.
    void posts(const std::wstring& text) {
        // Without a handler the message is recorded as not delivered and no arguments are made. A
        // post after destroy() ends here as well, since the handler list has been cleared by then,
        // which is why gone_ is not tested.
        if (web_message_received_.empty()) {
            record("frame message from " + narrow(uri_) + " not delivered: no handler " +
                   narrow(text));
            return;
        }
        // Recorded before the handlers run, so that this line precedes whatever they cause, for
        // example the record of a reply sent with PostWebMessageAsString.
        record("frame WebMessageReceived from " + narrow(uri_) + " " + narrow(text));
        // One arguments object is shared by all the handlers, with the frame's address as the
        // source. The Ref keeps it alive until the last handler has returned; a handler that wants
        // it longer must add a reference.
        auto args = Ref<WebMessageArgs>::adopt(new WebMessageArgs(uri_, text));
        web_message_received_.raise([&](auto* h) { h->Invoke(this, args.get()); });
    }
    // The page is gone, and the frame with it: it lets its handlers go.
    void destroy() {
        // Makes a repeated call harmless, including one made from inside a Destroyed handler.
        if (gone_) return;
        // Set before the event is raised, so a handler that asks IsDestroyed gets TRUE and one
        // that tries to post is refused.
        gone_ = true;
        // The event has no arguments of its own, so handlers get null and must rely on the frame
        // passed as sender. It has to be raised before destroyed_ is cleared, or no handler would
        // hear of it.
        destroyed_.raise([&](auto* h) { h->Invoke(this, nullptr); });
        // A handler often holds a reference to the frame it was added to, and the frame holds the
        // handler; clearing every list breaks that circle. It may also drop references to this
        // frame, so the caller needs one of its own for the length of the call. An event added to
        // this class needs its own clear() here.
        name_changed_.clear();
        destroyed_.clear();
        navigation_starting_.clear();
        content_loading_.clear();
        navigation_completed_.clear();
        dom_content_loaded_.clear();
        web_message_received_.clear();
    }

  private:
    ~Frame() = default;
    Counted counted_;
    std::wstring uri_;
    // Changes once, in destroy(), and never back.
    bool gone_ = false;
    Event<ICoreWebView2FrameNameChangedEventHandler> name_changed_;
    Event<ICoreWebView2FrameDestroyedEventHandler> destroyed_;
    Event<ICoreWebView2FrameNavigationStartingEventHandler> navigation_starting_;
    Event<ICoreWebView2FrameContentLoadingEventHandler> content_loading_;
    Event<ICoreWebView2FrameNavigationCompletedEventHandler> navigation_completed_;
    Event<ICoreWebView2FrameDOMContentLoadedEventHandler> dom_content_loaded_;
    Event<ICoreWebView2FrameWebMessageReceivedEventHandler> web_message_received_;
};

class FrameCreatedArgs final : public ICoreWebView2FrameCreatedEventArgs {
  public:
    // Takes its own reference to a frame that the caller keeps as well. The pointer must not be
    // null, because get_Frame uses it without a check.
    explicit FrameCreatedArgs(Frame* frame) : counted_("FrameCreatedArgs"), frame_(frame) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out,
                     {{&IID_IUnknown, this}, {&IID_ICoreWebView2FrameCreatedEventArgs, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** frame) override {
        STANDIN_ENTER("get_Frame");
        if (!frame) return E_POINTER;
        *frame = frame_.get();
        // This reference belongs to the caller. A shell that wants the frame after the event must
        // keep it, since the arguments give up theirs when they go.
        frame_->AddRef();
        return S_OK;
    }

  private:
    ~FrameCreatedArgs() = default;
    Counted counted_;
    Ref<Frame> frame_;
};

// A download as it starts: the address and what the server said of it.
class DownloadOperation final : public ICoreWebView2DownloadOperation {
  public:
    // Only the address varies from one download to the next; the other getters return constants,
    // so the operation stays as it was at the start.
    explicit DownloadOperation(std::wstring uri)
        : counted_("DownloadOperation"), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out,
                     {{&IID_IUnknown, this}, {&IID_ICoreWebView2DownloadOperation, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(
        ICoreWebView2BytesReceivedChangedEventHandler*, EventRegistrationToken*) override {
        // The change events are not modelled, in keeping with the fixed values below: byte count,
        // end time and state never move.
        return unmodelled(counted_.kind(), "add_BytesReceivedChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken) override {
        return unmodelled(counted_.kind(), "remove_BytesReceivedChanged");
    }
    HRESULT STDMETHODCALLTYPE add_EstimatedEndTimeChanged(
        ICoreWebView2EstimatedEndTimeChangedEventHandler*, EventRegistrationToken*) override {
        return unmodelled(counted_.kind(), "add_EstimatedEndTimeChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_EstimatedEndTimeChanged(EventRegistrationToken) override {
        return unmodelled(counted_.kind(), "remove_EstimatedEndTimeChanged");
    }
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler*,
                                               EventRegistrationToken*) override {
        return unmodelled(counted_.kind(), "add_StateChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken) override {
        return unmodelled(counted_.kind(), "remove_StateChanged");
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        STANDIN_ENTER("get_Uri");
        return copy_out(uri_, uri);
    }
    HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* value) override {
        STANDIN_ENTER("get_ContentDisposition");
        return copy_out(L"", value);
    }
    HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* value) override {
        STANDIN_ENTER("get_MimeType");
        // The generic type for binary data, given whatever the address looks like.
        return copy_out(L"application/octet-stream", value);
    }
    HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* value) override {
        // -1 stands for a size the server did not state, so a shell that computes progress has to
        // allow for it and not divide by this value.
        STANDIN_ENTER("get_TotalBytesToReceive");
        if (!value) return E_POINTER;
        *value = -1;  // unknown
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* value) override {
        STANDIN_ENTER("get_BytesReceived");
        return give(value, 0);
    }
    HRESULT STDMETHODCALLTYPE get_EstimatedEndTime(LPWSTR* value) override {
        STANDIN_ENTER("get_EstimatedEndTime");
        return copy_out(L"", value);
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* value) override {
        STANDIN_ENTER("get_ResultFilePath");
        return copy_out(L"", value);
    }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override {
        STANDIN_ENTER("get_State");
        // Stays in progress even after the app has cancelled, because put_Cancel writes to the
        // starting arguments and does not reach this object.
        return give(state, COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS);
    }
    HRESULT STDMETHODCALLTYPE
    get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason) override {
        STANDIN_ENTER("get_InterruptReason");
        return give(reason, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE);
    }
    // Not modelled here. An app cancels a download through put_Cancel on the arguments of its
    // starting event.
    HRESULT STDMETHODCALLTYPE Cancel() override { return unmodelled(counted_.kind(), "Cancel"); }
    HRESULT STDMETHODCALLTYPE Pause() override { return unmodelled(counted_.kind(), "Pause"); }
    HRESULT STDMETHODCALLTYPE Resume() override { return unmodelled(counted_.kind(), "Resume"); }
    HRESULT STDMETHODCALLTYPE get_CanResume(BOOL* value) override {
        STANDIN_ENTER("get_CanResume");
        // Agrees with Resume, which is not modelled.
        return give(value, FALSE);
    }

  private:
    ~DownloadOperation() = default;
    Counted counted_;
    std::wstring uri_;
};

// The app's answer gathers here: cancel, handled and a file path. As a deferral may be taken, the
// web view has to read the answer in the continuation given to then(), not directly after the
// handlers return.
class DownloadStartingArgs final : public ICoreWebView2DownloadStartingEventArgs,
                                   public Deferrable {
  public:
    // Creates the operation itself, so each start has its own and get_DownloadOperation returns
    // that same object on every call, with a reference added for the caller.
    explicit DownloadStartingArgs(std::wstring uri)
        : counted_("DownloadStartingArgs"),
          operation_(Ref<DownloadOperation>::adopt(new DownloadOperation(std::move(uri)))) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out,
                     {{&IID_IUnknown, this}, {&IID_ICoreWebView2DownloadStartingEventArgs, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** out) override {
        STANDIN_ENTER("get_DownloadOperation");
        if (!out) return E_POINTER;
        *out = operation_.get();
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
        STANDIN_ENTER("get_Cancel");
        return give(cancel, cancel_);
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        STANDIN_ENTER("put_Cancel");
        // Reduced to TRUE or FALSE, so put_Cancel(5) is stored as 1 and a shell comparing the
        // value with TRUE gets the expected match. put_Handled does the same.
        cancel_ = cancel ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
        STANDIN_ENTER("get_ResultFilePath");
        return copy_out(path_, path);
    }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
        STANDIN_ENTER("put_ResultFilePath");
        // Kept in these arguments alone; the operation's own get_ResultFilePath does not follow
        // it.
        path_ = path ? path : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        STANDIN_ENTER("get_Handled");
        return give(handled, handled_);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        STANDIN_ENTER("put_Handled");
        handled_ = handled ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        STANDIN_ENTER("GetDeferral");
        return get_deferral(deferral);
    }
    // The two flags are independent: setting handled does not cancel the download, and cancelling
    // does not mark it handled. Both are false until a handler sets them.
    bool cancelled() const { return cancel_; }
    bool handled() const { return handled_; }

  private:
    ~DownloadStartingArgs() = default;
    Counted counted_;
    Ref<DownloadOperation> operation_;
    BOOL cancel_ = FALSE;
    BOOL handled_ = FALSE;
    std::wstring path_;
};

}  // namespace standin
