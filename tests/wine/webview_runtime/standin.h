// A stand-in for the web view runtime, for the Windows shell's tests under
// Wine, which has no runtime. It is loaded as WebView2Loader.dll from the
// program's folder of a test's copy of the shipping program, and never ships.
//
// It keeps the runtime's rules: every completion and event arrives later, on
// the thread that created the environment, through that thread's message
// loop; objects are reference counted and used on that thread only. Pages are
// a trivial model (address, status, title): our scheme is answered through
// WebResourceRequested, http(s) is really fetched. A test steers the pages
// through a command file beside the DLL and reads what happened in a log
// beside it; at process exit a verdict says whether every object was
// released and every call came on the right thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WebView2.h"

namespace standin {

// --- what happened, for the test ---------------------------------------

// One line of the log: "<thread> <ui|off-ui|-> <text>" ("-": no UI thread yet).
void record(const std::string& text);
// A fault of the caller's, counted in the verdict and logged.
void fault(const std::string& text);
// Every method starts here: a call off the UI thread is a fault.
void entered(const char* kind, const char* method);
// A method the shell calls that the stand-in does not model; the verdict
// names it, so a new use cannot pass unnoticed.
HRESULT unmodelled(const char* kind, const char* method);

// --- the UI thread's message loop ----------------------------------------

DWORD ui_thread();
// Runs `task` later on the UI thread, from its message loop. Tasks posted
// from other threads must capture plain data only, never our objects.
void post(std::function<void()> task);

// --- text ----------------------------------------------------------------

std::string narrow(std::wstring_view text);
std::wstring wide(std::string_view text);
// A copy in CoTaskMem for an out-parameter the caller frees.
HRESULT copy_out(std::wstring_view text, LPWSTR* out);
// A plain value for an out-parameter.
template <class T, class U>
HRESULT give(T* out, const U& value) {
    if (!out) return E_POINTER;
    *out = static_cast<T>(value);
    return S_OK;
}
// A string as a JSON string literal.
std::wstring json_quote(std::wstring_view text);
std::string hex(HRESULT hr);

// --- objects -------------------------------------------------------------

// Counts the live objects of each kind for the verdict, and checks that
// references are taken and dropped on the UI thread.
class Counted {
  public:
    explicit Counted(const char* kind);
    ~Counted();
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    ULONG add_ref();
    ULONG release();
    const char* kind() const { return kind_; }

  private:
    const char* kind_;
    std::atomic<ULONG> refs_{1};
};

// The objects alive now, by kind ("Controller 1, WebView 1"), empty if none.
std::string live_objects();

// QueryInterface over a table of (IID, interface pointer) pairs.
HRESULT query(IUnknown* self, REFIID riid, void** out,
              std::initializer_list<std::pair<const IID*, void*>> table);

#define STANDIN_REFCOUNT                         \
    ULONG STDMETHODCALLTYPE AddRef() override {  \
        return counted_.add_ref();               \
    }                                            \
    ULONG STDMETHODCALLTYPE Release() override { \
        ULONG left = counted_.release();         \
        if (left == 0) delete this;              \
        return left;                             \
    }

// An owning interface pointer.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(T* p) : p_(p) {  // takes a reference of its own
        if (p_) p_->AddRef();
    }
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() { reset(); }
    static Ref adopt(T* p) {
        Ref r;
        r.p_ = p;
        return r;
    }
    void reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Hands a reference to an out-parameter.
    HRESULT copy_to(T** out) const {
        if (!out) return E_POINTER;
        *out = p_;
        if (p_) p_->AddRef();
        return S_OK;
    }

  private:
    T* p_ = nullptr;
};

// How many of the app's event handlers are running now (nested in each other
// when one runs a message loop): what the app does inside one is recorded so.
int& handler_depth();

// Puts `replacement` where the program's import table from `dll_name` holds
// `real`; false when it holds none.
bool replace_import(const char* dll_name, void* real, void* replacement);

// Records the program's calls of the system opener (ShellExecuteW) and
// whether they came from inside an event handler.
void watch_the_opener();

// Records how the program sets its window frame's dark mode, a function it
// looks up when it runs (DwmSetWindowAttribute through GetProcAddress).
void watch_the_title_bar();

// Records the balloons of the program's tray icon (Shell_NotifyIconW), and
// plays the user's answer to the balloon showing ("clicked", "timeout",
// "hide") to the icon's window as the taskbar would.
void watch_the_tray();
void tray_balloon_event(const std::wstring& event);

// An event's handlers, in the order added.
template <class Handler>
class Event {
  public:
    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        if (!handler || !token) return E_INVALIDARG;
        static std::int64_t next = 0;
        token->value = ++next;
        handlers_.emplace_back(token->value, Ref<Handler>(handler));
        return S_OK;
    }
    HRESULT remove(EventRegistrationToken token) {
        std::erase_if(handlers_, [&](const auto& h) { return h.first == token.value; });
        return S_OK;
    }
    bool empty() const { return handlers_.empty(); }
    void clear() { handlers_.clear(); }
    // Each handler in turn; one may remove handlers while it runs.
    template <class F>
    void raise(F&& invoke) {
        auto handlers = handlers_;
        for (auto& h : handlers) {
            ++handler_depth();
            invoke(h.second.get());
            --handler_depth();
        }
    }

  private:
    std::vector<std::pair<std::int64_t, Ref<Handler>>> handlers_;
};

}  // namespace standin
