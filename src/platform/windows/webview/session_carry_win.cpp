/*
 * Moves one origin's cookies between web views through two buffers. take() fills cookies_ and
 * give() empties it into the next view, while remember() refreshes kept_, which restore_kept()
 * copies into cookies_ when the old view can no longer be asked. Reads are asynchronous, so each
 * carries a number that its answer must still match. The handlers hold a plain pointer to this
 * object, which has to outlive them.
 */
#include "platform/windows/webview/session_carry_win.h"

#include <utility>

namespace tamri::win {
namespace {

// A getter that fails gives an empty string, the same as an empty field; read() relies on that to
// drop cookies without a name or domain.
std::wstring text_of(HRESULT (STDMETHODCALLTYPE ICoreWebView2Cookie::*get)(LPWSTR*),
                     ICoreWebView2Cookie* cookie) {
    CoTaskString text;
    if (FAILED((cookie->*get)(text.put()))) return {};
    return std::wstring(text.view());
}

// Zeroing comes before clear(), which would set the size to 0 and leave the characters in memory.
// The size is in bytes: 40 characters of two bytes make 80.
void wipe_secret(std::wstring& secret) {
    SecureZeroMemory(secret.data(), secret.size() * sizeof(wchar_t));
    secret.clear();
}

}  // namespace

// The timer's id is this object's address, so one left running would call finish() on a destroyed
// object. A waiting `then_` is dropped, not run.
SessionCarry::~SessionCarry() {
    if (then_ && window_) KillTimer(window_, timer_id());
    forget();
    forget_kept();
}

namespace {

ComPtr<ICoreWebView2CookieManager> cookie_manager(ICoreWebView2* view) {
    ComPtr<ICoreWebView2CookieManager> manager;
    auto with_cookies = ComPtr<ICoreWebView2>(view).query<ICoreWebView2_2>();
    if (!with_cookies || FAILED(with_cookies->get_CookieManager(manager.put()))) return {};
    return manager;
}

}  // namespace

// then_ is set before the request because finish() does nothing without it. A missing manager, a
// refused request, an answer and the timer all end in finish().
void SessionCarry::take(HWND window, ICoreWebView2* view, const std::wstring& origin,
                        std::function<void()> then) {
    forget();
    window_ = window;
    then_ = std::move(then);
    const std::uint64_t read = ++read_;
    ComPtr<ICoreWebView2CookieManager> manager = cookie_manager(view);
    if (!manager) {
        finish();
        return;
    }
    auto answered = make_handler<ICoreWebView2GetCookiesCompletedHandler>(
        [this, read](HRESULT result, ICoreWebView2CookieList* list) {
            // An answer after the time limit finds the switch gone on.
            if (read != read_ || !then_) return S_OK;
            if (SUCCEEDED(result) && list) cookies_ = SessionCarry::read(list);
            finish();
            return S_OK;
        });
    if (FAILED(manager->GetCookies(origin.c_str(), answered.get()))) {
        finish();
        return;
    }
    // An answer that came during GetCookies has already emptied then_, and no timer is needed.
    if (then_)
        SetTimer(window_, timer_id(), static_cast<UINT>(kSessionReadPatience.count()),
                 &SessionCarry::on_timer);
}

void CALLBACK SessionCarry::on_timer(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    reinterpret_cast<SessionCarry*>(id)->finish();
}

std::vector<SessionCarry::Cookie> SessionCarry::read(ICoreWebView2CookieList* list) {
    std::vector<Cookie> cookies;
    UINT32 count = 0;
    list->get_Count(&count);
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<ICoreWebView2Cookie> cookie;
        if (FAILED(list->GetValueAtIndex(i, cookie.put())) || !cookie) continue;
        Cookie kept;
        kept.name = text_of(&ICoreWebView2Cookie::get_Name, cookie.get());
        kept.value = text_of(&ICoreWebView2Cookie::get_Value, cookie.get());
        kept.domain = text_of(&ICoreWebView2Cookie::get_Domain, cookie.get());
        kept.path = text_of(&ICoreWebView2Cookie::get_Path, cookie.get());
        // Starts as TRUE, so a cookie whose kind cannot be read is carried as a session cookie,
        // without an expiry.
        BOOL session = TRUE;
        cookie->get_IsSession(&session);
        kept.session = session != FALSE;
        if (!kept.session) cookie->get_Expires(&kept.expires);
        cookie->get_IsHttpOnly(&kept.http_only);
        cookie->get_IsSecure(&kept.secure);
        cookie->get_SameSite(&kept.same_site);
        if (kept.name.empty() || kept.domain.empty()) {
            // This cookie never reaches the vector, so wipe() would not clear its value.
            wipe_secret(kept.value);
            continue;
        }
        cookies.push_back(std::move(kept));
    }
    return cookies;
}

void SessionCarry::finish() {
    if (!then_) return;
    KillTimer(window_, timer_id());
    ++read_;  // a late answer is not kept
    // then_ is emptied before the call, so that the callback sees reading() as false and may start
    // another take().
    std::function<void()> then = std::exchange(then_, nullptr);
    then();
}

// Cookies that cannot be made are skipped, and the buffer is wiped even when the view has no
// cookie manager. kept_ is untouched.
void SessionCarry::give(ICoreWebView2* view) {
    if (cookies_.empty()) return;
    if (ComPtr<ICoreWebView2CookieManager> manager = cookie_manager(view)) {
        for (const Cookie& kept : cookies_) {
            ComPtr<ICoreWebView2Cookie> cookie;
            if (FAILED(manager->CreateCookie(kept.name.c_str(), kept.value.c_str(),
                                             kept.domain.c_str(), kept.path.c_str(),
                                             cookie.put())) ||
                !cookie)
                continue;
            cookie->put_IsHttpOnly(kept.http_only);
            cookie->put_IsSecure(kept.secure);
            cookie->put_SameSite(kept.same_site);
            // A cookie made is a session cookie until it is given an expiry.
            if (!kept.session) cookie->put_Expires(kept.expires);
            manager->AddOrUpdateCookie(cookie.get());
        }
    }
    forget();
}

void SessionCarry::wipe(std::vector<Cookie>& cookies) {
    for (Cookie& kept : cookies) wipe_secret(kept.value);
    cookies.clear();
}

void SessionCarry::forget() {
    wipe(cookies_);
}

void SessionCarry::remember(ICoreWebView2* view, const std::wstring& origin) {
    ComPtr<ICoreWebView2CookieManager> manager = cookie_manager(view);
    if (!manager) return;
    // Counted apart from read_, so a background read does not cancel a take(). If reads 4 and 5
    // are both out, answer 4 is dropped whenever it comes.
    const std::uint64_t read = ++remembered_;
    auto answered = make_handler<ICoreWebView2GetCookiesCompletedHandler>(
        [this, read](HRESULT result, ICoreWebView2CookieList* list) {
            // A failed read leaves the last copy: it may be all there is.
            if (read != remembered_ || FAILED(result) || !list) return S_OK;
            std::vector<Cookie> fresh = SessionCarry::read(list);
            wipe(kept_);
            kept_ = std::move(fresh);
            return S_OK;
        });
    manager->GetCookies(origin.c_str(), answered.get());
}

void SessionCarry::restore_kept() {
    if (then_) {
        // The switch that read is superseded by the web view made anew.
        KillTimer(window_, timer_id());
        then_ = nullptr;
    }
    ++read_;
    ++remembered_;
    forget();
    // A copy, not a move: kept_ must still be there if the next browser process ends before a new
    // read.
    cookies_ = kept_;
}

void SessionCarry::forget_kept() {
    // Without this, a read still under way could refill kept_ with the old engine's cookies after
    // the wipe.
    ++remembered_;
    wipe(kept_);
}

}  // namespace tamri::win
