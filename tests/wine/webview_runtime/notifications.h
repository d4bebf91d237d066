// A page's notifications, as the runtime hands them to the app: the origin
// asks for the permission first (PermissionRequested, once per origin, the
// answer remembered as the runtime does), then each notification comes as
// NotificationReceived. The app reports what became of each one, in the
// order the runtime insists on: shown before clicked or closed.
#pragma once

#include "event_args.h"
#include "webview_later_versions.h"

namespace standin {

class Notification final : public ICoreWebView2Notification {
  public:
    Notification(int number, std::wstring title, std::wstring body);
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out,
                     {{&IID_IUnknown, this}, {&IID_ICoreWebView2Notification, this}});
    }
    STANDIN_REFCOUNT

    HRESULT STDMETHODCALLTYPE add_CloseRequested(
        ICoreWebView2NotificationCloseRequestedEventHandler* h, EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_CloseRequested(EventRegistrationToken t) override;
    HRESULT STDMETHODCALLTYPE ReportShown() override;
    HRESULT STDMETHODCALLTYPE ReportClicked() override;
    HRESULT STDMETHODCALLTYPE ReportClosed() override;
    HRESULT STDMETHODCALLTYPE get_Body(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_Title(LPWSTR* value) override;
#define STANDIN_LATER(Name, Params) STANDIN_UNMODELLED("Notification", Name, Params)
    STANDIN_LATER(get_Direction, (COREWEBVIEW2_TEXT_DIRECTION_KIND*))
    STANDIN_LATER(get_Language, (LPWSTR*))
    STANDIN_LATER(get_Tag, (LPWSTR*))
    STANDIN_LATER(get_IconUri, (LPWSTR*))
    STANDIN_LATER(get_BadgeUri, (LPWSTR*))
    STANDIN_LATER(get_BodyImageUri, (LPWSTR*))
    STANDIN_LATER(get_ShouldRenotify, (BOOL*))
    STANDIN_LATER(get_RequiresInteraction, (BOOL*))
    STANDIN_LATER(get_IsSilent, (BOOL*))
    STANDIN_LATER(get_Timestamp, (double*))
    STANDIN_LATER(GetVibrationPattern, (UINT32*, UINT64**))
#undef STANDIN_LATER

    // The app took it (Handled): only then may it report on it.
    void handled() {
        handled_ = true;
    }
    // The page calls close() on it.
    void page_closes();
    // The view went: its page's notifications are gone with it.
    void drop_handlers() {
        close_requested_.clear();
    }

  private:
    ~Notification();
    HRESULT reportable(const char* method);

    Counted counted_;
    int number_;
    std::wstring title_, body_;
    bool handled_ = false;
    bool shown_ = false;
    bool ended_ = false;  // closed by either side
    Event<ICoreWebView2NotificationCloseRequestedEventHandler> close_requested_;
};

class NotificationReceivedArgs final : public ICoreWebView2NotificationReceivedEventArgs,
                                       public Deferrable {
  public:
    NotificationReceivedArgs(std::wstring origin, Notification* notification)
        : counted_("NotificationReceivedArgs"),
          origin_(std::move(origin)),
          notification_(notification) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(
            this, riid, out,
            {{&IID_IUnknown, this}, {&IID_ICoreWebView2NotificationReceivedEventArgs, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_SenderOrigin(LPWSTR* value) override {
        STANDIN_ENTER("get_SenderOrigin");
        return copy_out(origin_, value);
    }
    HRESULT STDMETHODCALLTYPE get_Notification(ICoreWebView2Notification** value) override {
        STANDIN_ENTER("get_Notification");
        if (!value) return E_POINTER;
        *value = notification_.get();
        (*value)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        STANDIN_ENTER("put_Handled");
        handled_ = value != FALSE;
        if (handled_) notification_->handled();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        STANDIN_ENTER("get_Handled");
        return give(value, handled_);
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        STANDIN_ENTER("GetDeferral");
        return get_deferral(deferral);
    }
    bool handled() const { return handled_; }

  private:
    ~NotificationReceivedArgs() = default;
    Counted counted_;
    std::wstring origin_;
    Ref<Notification> notification_;
    bool handled_ = false;
};

// "scheme://host[:port]" of an address, as the runtime names a sender.
std::wstring origin_of(const std::wstring& uri);
// The page closes its notification of that number, if it still shows.
void page_closes_notification(int number);

}  // namespace standin
