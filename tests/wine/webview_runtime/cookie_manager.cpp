/*
 * Puts the WebView2 cookie interfaces on top of the shared cookie jar. A Cookie works on its own
 * copy of a record, so its setters change nothing in the jar until AddOrUpdateCookie hands that
 * record over. Reading goes the other way: GetCookies posts a task that looks up the jar, wraps
 * each match in a new Cookie and passes the handler a CookieList. Operations the model does not
 * cover return through unmodelled.
 */
#include "cookie_manager.h"

#include "config.h"

namespace standin {

HRESULT Cookie::get_Name(LPWSTR* name) {
    STANDIN_ENTER("get_Name");
    return copy_out(cookie_.name, name);
}
HRESULT Cookie::get_Value(LPWSTR* value) {
    STANDIN_ENTER("get_Value");
    return copy_out(cookie_.value, value);
}
HRESULT Cookie::put_Value(LPCWSTR value) {
    STANDIN_ENTER("put_Value");
    if (!value) return E_INVALIDARG;
    cookie_.value = value;
    return S_OK;
}
HRESULT Cookie::get_Domain(LPWSTR* domain) {
    STANDIN_ENTER("get_Domain");
    // A cookie for a domain and its subdomains shows with its leading dot.
    return copy_out(cookie_.host_only ? cookie_.domain : L"." + cookie_.domain, domain);
}
HRESULT Cookie::get_Path(LPWSTR* path) {
    STANDIN_ENTER("get_Path");
    return copy_out(cookie_.path, path);
}
HRESULT Cookie::get_Expires(double* expires) {
    STANDIN_ENTER("get_Expires");
    return give(expires, cookie_.expires);
}
HRESULT Cookie::put_Expires(double expires) {
    STANDIN_ENTER("put_Expires");
    // Any negative time becomes -1, the session marker; 0 stays 0 and is a persistent cookie long
    // expired.
    cookie_.expires = expires < 0 ? -1 : expires;
    return S_OK;
}
HRESULT Cookie::get_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND* kind) {
    STANDIN_ENTER("get_SameSite");
    return give(kind, cookie_.same_site);
}
HRESULT Cookie::put_SameSite(COREWEBVIEW2_COOKIE_SAME_SITE_KIND kind) {
    STANDIN_ENTER("put_SameSite");
    cookie_.same_site = kind;
    return S_OK;
}
HRESULT Cookie::get_IsSession(BOOL* value) {
    STANDIN_ENTER("get_IsSession");
    return give(value, cookie_.session() ? TRUE : FALSE);
}

HRESULT CookieList::get_Count(UINT32* count) {
    STANDIN_ENTER("get_Count");
    return give(count, cookies_.size());
}
HRESULT CookieList::GetValueAtIndex(UINT32 index, ICoreWebView2Cookie** cookie) {
    STANDIN_ENTER("GetValueAtIndex");
    if (!cookie) return E_POINTER;
    // With two cookies, indexes 0 and 1 are valid and 2 is refused. On success the caller gets a
    // reference of its own to release.
    if (index >= cookies_.size()) return E_INVALIDARG;
    *cookie = cookies_[index].get();
    (*cookie)->AddRef();
    return S_OK;
}

// Only makes the object; the jar does not know it until AddOrUpdateCookie. Fields without a
// parameter keep their defaults: a session cookie, SameSite Lax, neither secure nor HTTP-only.
HRESULT CookieManager::CreateCookie(LPCWSTR name, LPCWSTR value, LPCWSTR domain, LPCWSTR path,
                                    ICoreWebView2Cookie** cookie) {
    STANDIN_ENTER("CreateCookie");
    if (!cookie) return E_POINTER;
    // An empty value or path is accepted, an empty name or domain is not.
    if (!name || !*name || !value || !domain || !*domain || !path) return E_INVALIDARG;
    StoredCookie made;
    made.name = name;
    made.value = value;
    made.domain = domain;
    // A leading dot: the domain and its subdomains.
    if (made.domain.starts_with(L'.')) {
        // The dot is kept as host_only = false, since the jar compares domains without it:
        // ".b.test" is stored as "b.test", and get_Domain puts the dot back.
        made.domain.erase(0, 1);
        made.host_only = false;
    }
    made.path = *path ? path : L"/";
    *cookie = new Cookie(std::move(made));
    return S_OK;
}

HRESULT CookieManager::GetCookies(LPCWSTR uri, ICoreWebView2GetCookiesCompletedHandler* handler) {
    STANDIN_ENTER("GetCookies");
    if (!handler) return E_POINTER;
    std::wstring address = uri ? uri : L"";
    // An empty address is every cookie of the profile: the model has only
    // the tests' single site, so none is asked for that way.
    if (address.empty()) return unmodelled("CookieManager", "GetCookies of every address");
    record("GetCookies " + narrow(address));
    // Models a runtime that never answers: the call succeeds, yet the handler is not invoked.
    if (config().cookies_unanswered) return S_OK;
    Ref<ICoreWebView2GetCookiesCompletedHandler> h(handler);
    // The task holds the handler and a copy of the address, because both must outlast this call.
    // The jar is read when the task runs, so cookies set in the meantime are included.
    post([h, address] {
        std::vector<Ref<Cookie>> found;
        for (StoredCookie& c : cookies_for(address))
            found.push_back(Ref<Cookie>::adopt(new Cookie(std::move(c))));
        // The task drops its reference to the list after Invoke; a handler that wants it longer
        // must add its own.
        auto list = Ref<CookieList>::adopt(new CookieList(std::move(found)));
        h->Invoke(S_OK, list.get());
    });
    return S_OK;
}

HRESULT CookieManager::AddOrUpdateCookie(ICoreWebView2Cookie* cookie) {
    STANDIN_ENTER("AddOrUpdateCookie");
    if (!cookie) return E_POINTER;
    // Only cookies this manager made: the model reads its own kind.
    const StoredCookie& c = static_cast<Cookie*>(cookie)->stored();
    record("AddOrUpdateCookie " + narrow(c.name) + " domain=" + narrow(c.domain) +
           " path=" + narrow(c.path) + " http-only=" + (c.http_only ? "1" : "0") +
           " same-site=" + std::to_string(c.same_site) + " secure=" + (c.secure ? "1" : "0") +
           " session=" + (c.session() ? "1" : "0"));
    // The jar copies the record, so later setters need another call to take effect. A cookie given
    // put_Expires(0) counts as expired here, and the jar's matching entry is removed.
    add_or_update_cookie(c);
    return S_OK;
}

HRESULT CookieManager::CopyCookie(ICoreWebView2Cookie*, ICoreWebView2Cookie**) {
    return unmodelled("CookieManager", "CopyCookie");
}
HRESULT CookieManager::DeleteCookie(ICoreWebView2Cookie*) {
    return unmodelled("CookieManager", "DeleteCookie");
}
HRESULT CookieManager::DeleteCookies(LPCWSTR, LPCWSTR) {
    return unmodelled("CookieManager", "DeleteCookies");
}
HRESULT CookieManager::DeleteCookiesWithDomainAndPath(LPCWSTR, LPCWSTR, LPCWSTR) {
    return unmodelled("CookieManager", "DeleteCookiesWithDomainAndPath");
}
HRESULT CookieManager::DeleteAllCookies() {
    return unmodelled("CookieManager", "DeleteAllCookies");
}

}  // namespace standin
