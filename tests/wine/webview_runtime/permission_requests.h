// Permission requests as the runtime raises them: the arguments with their
// later versions (Handled, SavesInProfile), the answers the profile keeps
// across runs, and the check that no request is left open when its view
// closes.
#pragma once

#include <string>

#include "event_args.h"

namespace standin {

class WebView;

class PermissionArgs final : public ICoreWebView2PermissionRequestedEventArgs3, public Deferrable {
  public:
    PermissionArgs(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind)
        : counted_("PermissionRequestedArgs"), uri_(std::move(uri)), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        STANDIN_ENTER("get_Uri");
        return copy_out(uri_, uri);
    }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
        STANDIN_ENTER("get_PermissionKind");
        return give(kind, kind_);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        STANDIN_ENTER("get_IsUserInitiated");
        return give(value, TRUE);
    }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override {
        STANDIN_ENTER("get_State");
        return give(state, state_);
    }
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
        STANDIN_ENTER("put_State");
        state_ = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        STANDIN_ENTER("GetDeferral");
        return get_deferral(deferral);
    }
    // Only a frame's own handler makes use of Handled: it keeps the request
    // from the web view's event.
    STANDIN_BOOL_PROPERTY(Handled, handled_)
    STANDIN_BOOL_PROPERTY(SavesInProfile, saves_in_profile_)

    const std::wstring& uri() const { return uri_; }
    COREWEBVIEW2_PERMISSION_KIND kind() const { return kind_; }
    COREWEBVIEW2_PERMISSION_STATE state() const { return state_; }
    bool saves_in_profile() const { return saves_in_profile_ != FALSE; }

  private:
    ~PermissionArgs() = default;
    Counted counted_;
    std::wstring uri_;
    COREWEBVIEW2_PERMISSION_KIND kind_;
    COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
    BOOL handled_ = FALSE;
    // As the runtime does unless told otherwise: an answer the app gives is
    // kept in the profile and answers later requests without asking it.
    BOOL saves_in_profile_ = TRUE;
};

// The page at `uri` (the view's page, or a frame in it) asks for `kind`:
// answered from the profile where it holds an answer for the origin, else
// through `raise`, which hands the arguments to the app's handlers. Logs
// "permission <kind> uri=<uri> state=<n>" once decided, at once or when
// the app completes its deferral.
void ask_permission(WebView* view, COREWEBVIEW2_PERMISSION_KIND kind, const std::wstring& uri,
                    const std::function<void(PermissionArgs*)>& raise);

// The view closes: a request whose deferral is still open would leave its
// page waiting for ever.
void permissions_at_close(WebView* view);

}  // namespace standin
