// The web view's cookie manager over the browser's cookie jar: cookies read
// for an address (answered later, on the UI thread, as the runtime does),
// made, and added or updated. The shell's use is logged without values.
#pragma once

#include <vector>

#include "cookie_jar.h"
#include "event_args.h"

namespace standin {

// One cookie as the app sees it, detached from the jar: two objects read for the same cookie do
// not see each other's changes.
class Cookie final : public ICoreWebView2Cookie {
  public:
    // Takes the record by value, so callers can move theirs in and later changes to the original
    // do not show here.
    explicit Cookie(StoredCookie cookie) : counted_("Cookie"), cookie_(std::move(cookie)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out, {{&IID_IUnknown, this}, {&IID_ICoreWebView2Cookie, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override;
    HRESULT STDMETHODCALLTYPE get_Value(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_Value(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Domain(LPWSTR* domain) override;
    HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* path) override;
    HRESULT STDMETHODCALLTYPE get_Expires(double* expires) override;
    HRESULT STDMETHODCALLTYPE put_Expires(double expires) override;
    HRESULT STDMETHODCALLTYPE get_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND* kind) override;
    HRESULT STDMETHODCALLTYPE put_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND kind) override;
    HRESULT STDMETHODCALLTYPE get_IsSession(BOOL* value) override;
    STANDIN_BOOL_PROPERTY(IsHttpOnly, cookie_.http_only)
    STANDIN_BOOL_PROPERTY(IsSecure, cookie_.secure)

    const StoredCookie& stored() const { return cookie_; }

  private:
    // Private, so the object cannot live on the stack or be deleted from outside; its lifetime is
    // left to the reference count.
    ~Cookie() = default;
    Counted counted_;
    // Holds the domain without its leading dot; host_only tells whether get_Domain shows one.
    StoredCookie cookie_;
};

// The answer to one GetCookies call, fixed when built: cookies added to the jar later do not
// appear, and an app that wants them must ask again.
class CookieList final : public ICoreWebView2CookieList {
  public:
    explicit CookieList(std::vector<Ref<Cookie>> cookies)
        : counted_("CookieList"), cookies_(std::move(cookies)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out,
                     {{&IID_IUnknown, this}, {&IID_ICoreWebView2CookieList, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override;
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2Cookie** cookie) override;

  private:
    ~CookieList() = default;
    Counted counted_;
    // The list's own references keep the cookies alive while it lives; a cookie fetched by index
    // has a further reference and can outlive the list.
    std::vector<Ref<Cookie>> cookies_;
};

// Holds no cookies itself. Every manager works on the same process-wide jar, so what one adds
// another can read.
class CookieManager final : public ICoreWebView2CookieManager {
  public:
    CookieManager() : counted_("CookieManager") {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out,
                     {{&IID_IUnknown, this}, {&IID_ICoreWebView2CookieManager, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE CreateCookie(LPCWSTR name, LPCWSTR value, LPCWSTR domain,
                                           LPCWSTR path, ICoreWebView2Cookie** cookie) override;
    HRESULT STDMETHODCALLTYPE CopyCookie(ICoreWebView2Cookie*, ICoreWebView2Cookie**) override;
    HRESULT STDMETHODCALLTYPE GetCookies(LPCWSTR uri,
                                         ICoreWebView2GetCookiesCompletedHandler* handler) override;
    // The argument must be a Cookie from this runtime, since it is cast to that class without a
    // check; another implementation of the interface would be read as the wrong type.
    HRESULT STDMETHODCALLTYPE AddOrUpdateCookie(ICoreWebView2Cookie* cookie) override;
    // The delete calls are not modelled; a cookie is removed by adding it again with an expiry
    // that has passed.
    HRESULT STDMETHODCALLTYPE DeleteCookie(ICoreWebView2Cookie*) override;
    HRESULT STDMETHODCALLTYPE DeleteCookies(LPCWSTR, LPCWSTR) override;
    HRESULT STDMETHODCALLTYPE DeleteCookiesWithDomainAndPath(LPCWSTR, LPCWSTR, LPCWSTR) override;
    HRESULT STDMETHODCALLTYPE DeleteAllCookies() override;

  private:
    ~CookieManager() = default;
    Counted counted_;
};

}  // namespace standin
