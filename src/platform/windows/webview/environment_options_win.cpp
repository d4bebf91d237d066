/*
 * Builds the options a web view environment is created with, as two COM objects implemented here:
 * the options themselves and the registration of our custom scheme. make_environment_options fills
 * them through their setters, and the runtime reads them back through the getters. Strings and
 * arrays leave as CoTaskMem copies that the receiver frees, and interface pointers leave with a
 * reference added for the receiver. Both objects start with one reference, which a ComPtr takes
 * over through put().
 */
#include "platform/windows/webview/environment_options_win.h"

#include <string>
#include <vector>

#include "platform/page_host.h"
#include "platform/windows/wide_text_win.h"

namespace tamri::win {
namespace {

// Reference counting shared by the two classes below.
template <class Self>
class RefCounted {
  public:
    ULONG add_ref() { return ++refs_; }
    ULONG release() {
        // Kept in a local because no member may be read once the object is deleted.
        ULONG left = --refs_;
        // Deletes as the real class, so no virtual destructor is needed. The friend declaration in
        // each class lets this code cast from the private base and reach the private destructor.
        if (left == 0) delete static_cast<Self*>(this);
        return left;
    }

  private:
    // The first reference belongs to whoever called new; adding another for the same pointer would
    // leak the object.
    std::atomic<ULONG> refs_{1};
};

// Describes one custom scheme to the runtime: its name, the origins that may request it and how
// its addresses are treated.
class SchemeRegistration final : public ICoreWebView2CustomSchemeRegistration,
                                 RefCounted<SchemeRegistration> {
  public:
    SchemeRegistration(std::wstring scheme, std::vector<std::wstring> allowed_origins)
        : scheme_(std::move(scheme)), allowed_origins_(std::move(allowed_origins)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) ||
            IsEqualIID(riid, iid_of<ICoreWebView2CustomSchemeRegistration>())) {
            *out = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // RefCounted is not an IUnknown, so its methods cannot override the interface's; these two
    // forward to it.
    ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
        return co_task_copy(scheme_, name);
    }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
        if (!value) return E_POINTER;
        *value = treat_as_secure_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
        treat_as_secure_ = value;
        return S_OK;
    }
    // Hands out an array of string copies; the caller frees each string and then the array. Both
    // outputs are cleared first, so a failure leaves the caller nothing to free. No origins is a
    // success with a count of zero and a null array.
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        if (!count || !origins) return E_POINTER;
        *count = 0;
        *origins = nullptr;
        if (allowed_origins_.empty()) return S_OK;
        auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(allowed_origins_.size() * sizeof(LPWSTR)));
        if (!list) return E_OUTOFMEMORY;
        for (size_t i = 0; i < allowed_origins_.size(); ++i) {
            if (HRESULT hr = co_task_copy(allowed_origins_[i], &list[i]); FAILED(hr)) {
                // Undoes the copies made so far: if the third fails, i is 2 and strings 0 and 1
                // are freed, then the array.
                for (size_t j = 0; j < i; ++j) CoTaskMemFree(list[j]);
                CoTaskMemFree(list);
                return hr;
            }
        }
        *count = static_cast<UINT32>(allowed_origins_.size());
        *origins = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
        // Copies the strings, so the caller's array need not outlive the call.
        allowed_origins_.assign(origins, origins + count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
        if (!value) return E_POINTER;
        *value = has_authority_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
        has_authority_ = value;
        return S_OK;
    }

  private:
    friend class RefCounted<SchemeRegistration>;
    ~SchemeRegistration() = default;

    std::wstring scheme_;
    std::vector<std::wstring> allowed_origins_;
    // Pages of the scheme count as a secure context, as https pages do.
    BOOL treat_as_secure_ = TRUE;
    // Addresses have a host part after the scheme, which the allowed origin built below relies on.
    BOOL has_authority_ = TRUE;
};

// Holds the environment's settings behind two interfaces, the base options and the one that
// carries custom schemes. Each brings its own IUnknown, but there is a single reference count.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions4,
                                 RefCounted<EnvironmentOptions> {
  public:
    EnvironmentOptions() : target_version_(TAMRI_WEBVIEW2_TARGET_VERSION) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        // IUnknown is answered through the first interface: COM identifies an object by that
        // pointer, so it has to be the same on each query, and a direct cast to IUnknown would be
        // ambiguous.
        if (IsEqualIID(riid, IID_IUnknown) ||
            IsEqualIID(riid, iid_of<ICoreWebView2EnvironmentOptions>())) {
            *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        } else if (IsEqualIID(riid, iid_of<ICoreWebView2EnvironmentOptions4>())) {
            *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // Overrides AddRef of both interfaces, so references taken through either one keep the same
    // object alive.
    ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return co_task_copy(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        // A null clears the setting; a wstring cannot be assigned from a null pointer. The other
        // string setters do the same.
        arguments_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        return co_task_copy(language_, value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        language_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return co_task_copy(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        target_version_ = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        single_sign_on_ = allow;
        return S_OK;
    }

    // Hands out a CoTaskMem array of interface pointers; the caller releases each one and frees
    // the array. As with the allowed origins, an empty list is a success with a null array.
    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
        if (!count || !registrations) return E_POINTER;
        *count = 0;
        *registrations = nullptr;
        if (schemes_.empty()) return S_OK;
        auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (!list) return E_OUTOFMEMORY;
        for (size_t i = 0; i < schemes_.size(); ++i) {
            list[i] = schemes_[i].get();
            // This reference is the caller's to release; without it, that release would drop the
            // one schemes_ holds.
            list[i]->AddRef();
        }
        *count = static_cast<UINT32>(schemes_.size());
        *registrations = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
        UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
        // Replaces the whole list rather than adding to it. Each ComPtr takes a reference of its
        // own, and the caller keeps its own.
        schemes_.clear();
        for (UINT32 i = 0; i < count; ++i)
            schemes_.push_back(ComPtr<ICoreWebView2CustomSchemeRegistration>(registrations[i]));
        return S_OK;
    }

  private:
    friend class RefCounted<EnvironmentOptions>;
    ~EnvironmentOptions() = default;

    std::wstring arguments_;
    std::wstring language_;
    std::wstring target_version_;
    BOOL single_sign_on_ = FALSE;
    std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(GraphicsMode graphics) {
    ComPtr<ICoreWebView2EnvironmentOptions> options;
    *options.put() = new EnvironmentOptions;
    ComPtr<ICoreWebView2CustomSchemeRegistration> scheme;
    // Only our own pages may load or fetch from our scheme: the engine's
    // interface (and anything else) cannot read the shell's pages.
    const std::wstring own_origin = to_wide(kPageScheme) + L"://" + to_wide(kPageHost);
    *scheme.put() = new SchemeRegistration(to_wide(kPageScheme), {own_origin});
    // The list is only borrowed for the call. The options take their own reference to the
    // registration, so it lives on after `scheme` lets go at the end of this function.
    ICoreWebView2CustomSchemeRegistration* list[] = {scheme.get()};
    // The query cannot come back empty, since EnvironmentOptions answers for this interface
    // itself.
    options.query<ICoreWebView2EnvironmentOptions4>()->SetCustomSchemeRegistrations(1, list);
    // Safe mode has the browser run without GPU acceleration; in other modes the arguments stay
    // empty. They have to be set before an environment is created from these options.
    if (graphics == GraphicsMode::kSafe) options->put_AdditionalBrowserArguments(L"--disable-gpu");
    return options;
}

}  // namespace tamri::win
