// The few COM pieces the web view needs, without WRL (mingw-w64 has none):
// an owning interface pointer, an owning CoTaskMem string, and one template
// for the completion and event handlers the web view calls back.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/windows/webview/webview2_win.h"

namespace tamri::win {

template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a reference of its own.
    explicit ComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    // For out-parameters that hand over a reference.
    T** put() {
        reset();
        return &p_;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // The same object as another of its interfaces, or empty.
    template <class U>
    ComPtr<U> query() const {
        ComPtr<U> out;
        if (p_) p_->QueryInterface(iid_of<U>(), reinterpret_cast<void**>(out.put()));
        return out;
    }

  private:
    T* p_ = nullptr;
};

// A string the callee allocated with CoTaskMemAlloc, freed on scope exit.
class CoTaskString {
  public:
    CoTaskString() = default;
    CoTaskString(const CoTaskString&) = delete;
    CoTaskString& operator=(const CoTaskString&) = delete;
    ~CoTaskString() { CoTaskMemFree(p_); }
    LPWSTR* put() {
        CoTaskMemFree(std::exchange(p_, nullptr));
        return &p_;
    }
    std::wstring_view view() const { return p_ ? std::wstring_view(p_) : std::wstring_view(); }

  private:
    LPWSTR p_ = nullptr;
};

// A copy of `text` in CoTaskMem, for out-parameters the caller frees.
inline HRESULT co_task_copy(std::wstring_view text, LPWSTR* out) {
    if (!out) return E_POINTER;
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!p) return E_OUTOFMEMORY;
    text.copy(p, text.size());
    p[text.size()] = L'\0';
    *out = p;
    return S_OK;
}

namespace detail {
template <class M>
struct InvokeOf;
template <class I, class... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE I::*)(Args...)> {
    using Function = std::function<HRESULT(Args...)>;
};
}  // namespace detail

// A handler interface (one Invoke method) that calls a function. Reference
// counted: the web view keeps it as long as it needs it, and the function's
// captures live exactly as long.
template <class Interface, class Invoke = decltype(&Interface::Invoke)>
class Handler;

template <class Interface, class... Args>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final
    : public Interface {
  public:
    using Function = std::function<HRESULT(Args...)>;

    static ComPtr<Interface> make(Function f) {
        ComPtr<Interface> out;
        *out.put() = new Handler(std::move(f));  // starts with one reference
        return out;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_of<Interface>())) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        // Nothing may unwind into the web view.
        try {
            return f_(args...);
        } catch (...) {
            return E_FAIL;
        }
    }

  private:
    explicit Handler(Function f) : f_(std::move(f)) {}
    ~Handler() = default;

    Function f_;
    std::atomic<ULONG> refs_{1};
};

template <class Interface, class F>
ComPtr<Interface> make_handler(F&& f) {
    return Handler<Interface>::make(typename Handler<Interface>::Function(std::forward<F>(f)));
}

}  // namespace tamri::win
