// The shipping window: a top-level window hosting the system web view, with
// the shell's own pages served under our scheme, the navigation policy asked
// before every navigation of the page and its frames, and the command bridge
// over chrome.webview.
#include <shlobj.h>
#include <shlwapi.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "base/url.h"
#include "config/identity.h"
#include "config/pages.h"
#include "platform/page_host.h"
#include "platform/portable/content_process_recovery.h"
#include "platform/portable/downloads.h"
#include "platform/portable/load_end.h"
#include "platform/portable/local_listeners.h"
#include "platform/portable/page_envelope.h"
#include "platform/portable/runtime_version.h"
#include "platform/portable/shell_navigations.h"
#include "platform/portable/web_view_start.h"
#include "platform/portable/window_requests.h"
#include "platform/windows/error_exit_win.h"
#include "platform/windows/main_window_win.h"
#include "platform/windows/top_level_window_win.h"
#include "platform/windows/ui_thread_win.h"
#include "platform/windows/webview/browser_keys_win.h"
#include "platform/windows/webview/browser_process_end_win.h"
#include "platform/windows/webview/com_win.h"
#include "platform/windows/webview/context_menu_win.h"
#include "platform/windows/webview/default_background_win.h"
#include "platform/windows/webview/environment_options_win.h"
#include "platform/windows/webview/graphics_watch_win.h"
#include "platform/windows/webview/hidden_memory_win.h"
#include "platform/windows/webview/page_full_screen_win.h"
#include "platform/windows/webview/page_notifications_win.h"
#include "platform/windows/webview/permission_requests_win.h"
#include "platform/windows/webview/script_dialogs_win.h"
#include "platform/windows/webview/session_carry_win.h"
#include "platform/windows/webview/webview_loader_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri::win {
namespace {

constexpr const char* kRuntimeMissing = "the Microsoft Edge WebView2 Runtime is not installed";
constexpr wchar_t kRuntimeMissingText[] =
    L"Lumeno AI needs the Microsoft Edge WebView2 Runtime, which is not installed on this "
    L"computer.\n\n"
    L"Get the Evergreen Runtime from Microsoft:\n"
    L"https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
    L"Install it, then start Lumeno AI again.";
constexpr const char* kRuntimeTooOld = "the Microsoft Edge WebView2 Runtime is too old";
constexpr wchar_t kRuntimeTooOldText[] =
    L"Lumeno AI needs a newer version of the Microsoft Edge WebView2 Runtime than the one "
    L"installed on this computer.\n\n"
    L"Update the Evergreen Runtime from Microsoft:\n"
    L"https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
    L"Then start Lumeno AI again.";
constexpr wchar_t kWindowFailedText[] = L"Lumeno AI could not start its window.";
constexpr wchar_t kLoaderMissingText[] =
    L"Lumeno AI cannot start because one of its files is missing or damaged "
    L"(WebView2Loader.dll).\n\nPlease install Lumeno AI again.";
// The oldest runtime the SDK this program is built with works with: the
// loader refuses to pair the program with anything older.
constexpr wchar_t kMinimumRuntimeVersion[] = TAMRI_WEBVIEW2_TARGET_VERSION;
// How long the window waits for its web view before it gives up: it shows
// nothing at all until then.
constexpr std::chrono::seconds kControllerPatience{60};
// A debug build keeps the web view's developer tools, and their menu entry.
#ifdef NDEBUG
constexpr bool kDevTools = false;
#else
constexpr bool kDevTools = true;
#endif
constexpr COREWEBVIEW2_COLOR kBackground{255, kSplashBackground.red, kSplashBackground.green,
                                         kSplashBackground.blue};

void error_dialog(const wchar_t* text) {
    std::wstring title = to_wide(identity::kProductName);
    MessageBoxW(nullptr, text, title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// The decision about a finished load names the web view's error statuses by
// their numbers.
static_assert(kWebErrorOperationCanceled == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
static_assert(kWebErrorCredentialsRequired ==
              COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED);
static_assert(kWebErrorProxyCredentialsRequired ==
              COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED);

std::string hresult_text(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// What the loader reports when no runtime is installed.
bool is_runtime_missing(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

// The web view keeps its profile under the local application data folder of
// our identifier: the program's own folder is read-only under Program Files.
Result<std::wstring> user_data_folder() {
    PWSTR local = nullptr;
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
    std::wstring folder = SUCCEEDED(hr) && local ? std::wstring(local) : std::wstring();
    CoTaskMemFree(local);
    if (folder.empty()) return fail("cannot determine the local application data folder");
    return folder + L"\\" + to_wide(identity::kIdentifier);
}

// The environment, once it has come, and the start that brings it and the
// window's content, within its time limit. Shared with the completion
// handlers the web view keeps, which may outlast the runtime's object.
class StartState {
  public:
    explicit StartState(GraphicsMode graphics)
        : start_(post_to_ui, report_failure), graphics_(graphics) {}
    StartState(const StartState&) = delete;
    StartState& operator=(const StartState&) = delete;
    ~StartState() { stop_clock(); }

    WebViewStart& start() { return start_; }
    // The mode every environment is made in from now on; a switch to the
    // safe mode holds for the rest of the run.
    GraphicsMode graphics() const { return graphics_; }
    void use_safe_graphics() { graphics_ = GraphicsMode::kSafe; }
    const ComPtr<ICoreWebView2Environment>& environment() const { return env_; }

    void arm_time_limit() {
        timed_ = this;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(kWebViewStartLimit);
        timer_ = SetTimer(nullptr, 0, static_cast<UINT>(ms.count()), &StartState::on_time_limit);
    }

    // The runtime's answer to the environment's creation.
    void environment_created(HRESULT result, ICoreWebView2Environment* env) {
        if (SUCCEEDED(result) && !env) result = E_UNEXPECTED;
        if (FAILED(result)) {
            start_.environment_failed(static_cast<std::uint32_t>(result),
                                      is_runtime_missing(result));
        } else {
            env_ = ComPtr<ICoreWebView2Environment>(env);
            // Too late: the start has failed and the shell is ending.
            if (!start_.environment_ready()) env_.reset();
        }
        if (start_.over()) stop_clock();
    }

    void content_created() {
        start_.content_ready();
        stop_clock();
    }
    void content_failed(HRESULT result) {
        start_.content_failed(static_cast<std::uint32_t>(result));
        stop_clock();
    }

    // The browser process ended and took the environment with it: its
    // successor serves the window from now on.
    void replace_environment(ICoreWebView2Environment* env) {
        env_ = ComPtr<ICoreWebView2Environment>(env);
    }

    void release() {
        stop_clock();
        env_.reset();
    }

  private:
    // Posted to the UI thread by the start, so never inside a callback of
    // the web view's. The user learns why, and the shell ends with code 1,
    // its final exit event stopping the engine that started meanwhile.
    static void report_failure(const WebViewStartFailure& failure) {
        const std::string message = failure.message();
        std::fprintf(stderr, "%s\n", message.c_str());
        std::fflush(stderr);
        error_dialog(failure.runtime_missing ? kRuntimeMissingText : to_wide(message).c_str());
        PostQuitMessage(1);
    }

    static void CALLBACK on_time_limit(HWND, UINT, UINT_PTR, DWORD) {
        if (!timed_) return;
        StartState* self = timed_;
        self->stop_clock();
        self->start_.time_limit_passed();
    }

    void stop_clock() {
        if (timer_) KillTimer(nullptr, timer_);
        timer_ = 0;
        if (timed_ == this) timed_ = nullptr;
    }

    // One start per process; a thread timer carries no pointer of its own.
    static inline StartState* timed_ = nullptr;
    WebViewStart start_;
    GraphicsMode graphics_;
    ComPtr<ICoreWebView2Environment> env_;
    UINT_PTR timer_ = 0;
};

class WebViewWindow final : public TopLevelWindow {
  public:
    WebViewWindow(const WindowSpec& spec, WindowHandlers handlers,
                  std::shared_ptr<StartState> start)
        : TopLevelWindow(spec.label, std::move(handlers.on_close)),
          start_(std::move(start)),
          on_navigate_(std::move(handlers.on_navigate)),
          on_page_message_(std::move(handlers.on_page_message)),
          zoom_(spec.zoom),
          on_zoom_changed_(spec.on_zoom_changed),
          on_notification_clicked_(spec.on_notification_clicked),
          graphics_watch_(spec.graphics, [told = spec.on_graphics_fault](std::string_view why) {
              // Told from the loop: the answer may make the web view anew.
              if (told) post_to_ui([told, why = std::string(why)] { told(why); });
          }) {}

    // The content goes before the window that hosts it, and before the
    // environment and COM (the shell releases those after its windows).
    ~WebViewWindow() override {
        permissions_.reset();  // no page is left waiting on an answer
        if (controller_) controller_->Close();
        view_.reset();
        controller_.reset();
    }

    // The window exists at once; its web view comes when the environment
    // does, and the requests made meanwhile wait for it.
    Result<void> create(const WindowSpec& spec) {
        if (auto created = create_native(spec); !created) return created;
        graphics_watch_.attach(hwnd());
        permissions_ = std::make_unique<PermissionRequests>(
            hwnd(), [this] { return showing(); }, spec.data_dir);
        notifications_.emplace(
            hwnd(), [this] { return engine_port_; },
            [this] {
                if (on_notification_clicked_) on_notification_clicked_();
            });
        run(requests_.navigate(spec.url));  // waits for the web view
        start_->start().when_environment_ready([this] { create_content(); });
        if (spec.visible) ignore(show());
        return {};
    }

    Result<void> navigate(std::string url) override {
        post_to_ui(
            [this, url = std::move(url)]() mutable { run(requests_.navigate(std::move(url))); });
        return {};
    }

    // Called on the UI thread when the window is brought back for the user.
    Result<void> leave_error_page() override {
        if (stranded_ && !shell_url_.empty() && view_) navigate_asked(shell_url_);
        return {};
    }

    void splash_painted() override { graphics_watch_.splash_painted(); }

    // Called on the UI thread, by our page with "Reload".
    Result<void> reload_shown_page() override {
        if (shown_url_.empty() || !view_) return fail(kNoShownPage);
        navigate_asked(shown_url_);
        return {};
    }

    // Read at every request: the filters are fixed, the port moves.
    void set_engine_port(std::optional<std::uint16_t> port) override {
        if (port != engine_port_) session_.forget_kept();  // a new engine, a new session
        engine_port_ = port;
        if (!from_engine_origin(last_source_, engine_port_)) permissions_->page_left();
    }

    Result<void> eval_script(std::string script) override {
        post_to_ui([this, script = std::move(script)]() mutable {
            run(requests_.script(std::move(script)));
        });
        return {};
    }

    // Full screen is the page's only while the window is on the screen.
    Result<void> hide() override {
        if (full_screen() && view_) ask_page_to_leave_full_screen(view_.get());
        return TopLevelWindow::hide();
    }

    void set_lost_navigation_handler(LostNavigationHandler handler) override {
        on_lost_navigation_ = std::move(handler);
    }

    // The web view starts again without the GPU and shows what it showed;
    // the engine and its session stay. The environment's browser process
    // ends first: its arguments hold while it runs. UI thread, outside the
    // web view's callbacks.
    void restart_in_safe_graphics() {
        start_->use_safe_graphics();
        // A browser process that failed is being replaced already, by an
        // environment made in the mode of then: once it is asked for, the
        // next start is safe anyway.
        if (!controller_ || browser_lost_ || session_.reading()) return;
        // The engine's session goes over to the new web view: read it first.
        if (engine_port_) {
            const std::uint64_t attempt = attempt_;
            session_.take(hwnd(), view_.get(), engine_origin(), [this, attempt] {
                post_to_ui([this, attempt] {
                    if (attempt == attempt_) replace_web_view();
                });
            });
            return;
        }
        replace_web_view();
    }

    std::wstring engine_origin() const {
        return L"http://127.0.0.1:" + std::to_wstring(engine_port_.value_or(0)) + L"/";
    }

    // The rest of the switch, once the session is read. UI thread.
    void replace_web_view() {
        if (!controller_ || browser_lost_) return;
        const std::string page = page_for_new_web_view();
        requests_.lost(page);
        leave_full_screen();  // the page that could end it goes
        memory_level_.detach();
        const std::uint64_t attempt = begin_attempt();
        HRESULT hr = when_browser_process_ended(start_->environment().get(), [this, attempt] {
            post_to_ui([this, attempt] {
                if (attempt != attempt_) return;
                if (HRESULT made = request_environment(attempt); FAILED(made)) {
                    KillTimer(hwnd(), reinterpret_cast<UINT_PTR>(this));
                    std::fprintf(stderr, "the web view could not be started again (error %s)\n",
                                 hresult_text(made).c_str());
                    give_up(made);
                }
            });
        });
        controller_->Close();
        controller_.reset();
        view_.reset();
        start_->replace_environment(nullptr);
        // A runtime that cannot tell the end: the new environment is asked
        // for at once, and its answer says whether it could be made.
        if (FAILED(hr))
            post_to_ui([this, attempt] {
                if (attempt == attempt_ && FAILED(request_environment(attempt))) give_up(E_FAIL);
            });
    }

  private:
    // The first web view of the window, from the environment the start
    // brought; the start's own time limit covers it.
    void create_content() {
        ++attempt_;
        if (HRESULT hr = request_controller(attempt_); FAILED(hr)) start_->content_failed(hr);
    }

    // A later try at getting the window a web view (after its browser process
    // ended): a number that its answers carry, and a limit on how long they
    // may take. A web view that never comes would leave a dark, empty window
    // for ever: when the limit passes the window gives up as if it had failed.
    std::uint64_t begin_attempt() {
        SetTimer(hwnd(), reinterpret_cast<UINT_PTR>(this),
                 static_cast<UINT>(std::chrono::milliseconds(kControllerPatience).count()),
                 &WebViewWindow::controller_overdue);
        return ++attempt_;
    }
    bool first_attempt(std::uint64_t attempt) const { return attempt == 1; }

    // Asks the environment for this window's web view. The web view calls
    // back while this window lives: the window is never destroyed before the
    // process ends.
    HRESULT request_controller(std::uint64_t attempt) {
        auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [this, attempt](HRESULT result, ICoreWebView2Controller* controller) {
                on_controller(attempt, result, controller);
                return S_OK;
            });
        return start_->environment()->CreateCoreWebView2Controller(hwnd(), handler.get());
    }

    // A new environment, as at start but without waiting, and then the
    // window's web view from it.
    HRESULT request_environment(std::uint64_t attempt) {
        auto loader = load_webview_loader();
        if (!loader) return E_FAIL;
        auto folder = user_data_folder();
        if (!folder) return E_FAIL;
        auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [this, attempt](HRESULT result, ICoreWebView2Environment* env) {
                if (attempt != attempt_) return S_OK;
                if (SUCCEEDED(result) && env) {
                    start_->replace_environment(env);
                    result = request_controller(attempt);
                    if (SUCCEEDED(result)) return S_OK;
                }
                KillTimer(hwnd(), reinterpret_cast<UINT_PTR>(this));
                std::fprintf(stderr, "the web view could not be started again (error %s)\n",
                             hresult_text(SUCCEEDED(result) ? E_UNEXPECTED : result).c_str());
                give_up(result);
                return S_OK;
            });
        ComPtr<ICoreWebView2EnvironmentOptions> options =
            make_environment_options(start_->graphics());
        return loader->create_environment(nullptr, folder->c_str(), options.get(), handler.get());
    }

    static void CALLBACK controller_overdue(HWND hwnd, UINT, UINT_PTR id, DWORD) {
        KillTimer(hwnd, id);
        auto* self = reinterpret_cast<WebViewWindow*>(id);
        if (self->controller_) return;
        ++self->attempt_;  // a late answer finds nobody waiting
        std::fprintf(stderr, "the web view did not come within %lld seconds\n",
                     static_cast<long long>(kControllerPatience.count()));
        self->give_up(E_ABORT);
    }

    // The window cannot show anything any more: the user learns why and the
    // shell ends, its final exit event stopping the engine. Called from the
    // web view's callbacks, so the dialog waits for the UI thread's own loop.
    void give_up(HRESULT result) {
        if (given_up_) return;
        given_up_ = true;
        end_with_error_dialog(is_runtime_missing(result) ? kRuntimeMissingText : kWindowFailedText,
                              1);
    }

    void on_client_resized(const RECT& client) override {
        if (controller_) controller_->put_Bounds(client);
    }
    void on_moved() override {
        if (controller_) controller_->NotifyParentWindowPositionChanged();
    }
    void on_focused() override {
        if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
    // Hidden (the start at sign-in, closed to the tray) or minimised: the web
    // view stops drawing, and starts again when the window is back.
    void on_showing_changed(bool showing) override {
        memory_level_.showing_changed(showing);  // normal again before it draws
        graphics_watch_.showing_changed(showing);
        if (controller_) controller_->put_IsVisible(showing ? TRUE : FALSE);
        if (showing && permissions_) permissions_->window_shown();
    }

    void run(const std::vector<WindowRequest>& requests) {
        if (!view_) return;  // none are handed out while there is no web view
        for (const WindowRequest& r : requests) {
            std::wstring text = to_wide(r.text);
            if (r.kind == WindowRequest::Kind::navigate) {
                shell_url_ = r.text;  // where an error page leads back to
                // An address the web view refuses starts no load, so the
                // scripts waiting for one go to the page that stays.
                if (FAILED(navigate_asked(r.text))) run(requests_.load_finished());
            } else {
                view_->ExecuteScript(text.c_str(), nullptr);
            }
        }
    }

    // Every navigation the shell itself starts, told apart from the page's,
    // the user's and the history's when the web view announces it.
    HRESULT navigate_asked(const std::string& url) {
        shell_navigations_.asked(url);
        std::wstring text = to_wide(url);
        HRESULT hr = view_->Navigate(text.c_str());
        if (FAILED(hr)) shell_navigations_.refused(url);
        return hr;
    }

    void on_controller(std::uint64_t attempt, HRESULT result, ICoreWebView2Controller* controller) {
        if (attempt != attempt_) {
            // Given up on already: this one shows nothing.
            if (controller) controller->Close();
            return;
        }
        if (first_attempt(attempt)) {
            // The window cannot show anything: the start reports it, and the
            // shell ends.
            if (FAILED(result) || !controller) {
                start_->content_failed(FAILED(result) ? result : E_UNEXPECTED);
                return;
            }
        } else {
            KillTimer(hwnd(), reinterpret_cast<UINT_PTR>(this));
            if (FAILED(result) || !controller) {
                std::fprintf(stderr, "the web view could not be created again (error %s)\n",
                             hresult_text(result).c_str());
                give_up(result);
                return;
            }
        }
        controller_ = ComPtr<ICoreWebView2Controller>(controller);
        browser_lost_ = false;
        controller_->get_CoreWebView2(view_.put());
        if (!view_) {
            controller_.reset();
            if (first_attempt(attempt))
                start_->content_failed(E_NOINTERFACE);
            else
                give_up(E_NOINTERFACE);
            return;
        }
        if (first_attempt(attempt)) start_->content_created();
        session_.give(view_.get());  // before any page asks for it
        // The colour first: a shown controller paints at once.
        if (auto c2 = controller_.query<ICoreWebView2Controller2>())
            c2->put_DefaultBackgroundColor(kBackground);
        controller_->put_IsVisible(showing() ? TRUE : FALSE);
        memory_level_.attach(hwnd(), view_.get(), showing());
        RECT client{};
        GetClientRect(hwnd(), &client);
        controller_->put_Bounds(client);
        // The web view zooms on its keys and wheel itself; the level it
        // reaches is told on to be saved.
        controller_->put_ZoomFactor(zoom_);
        EventRegistrationToken zoom_token{};
        controller_->add_ZoomFactorChanged(
            make_handler<ICoreWebView2ZoomFactorChangedEventHandler>(
                [this](ICoreWebView2Controller* sender, IUnknown*) {
                    double level = 1.0;
                    if (SUCCEEDED(sender->get_ZoomFactor(&level)) && level != zoom_) {
                        zoom_ = level;
                        if (on_zoom_changed_) on_zoom_changed_(level);
                    }
                    return S_OK;
                })
                .get(),
            &zoom_token);
        configure_settings();
        add_event_handlers();
        // Pages load only once the page environment is in place, so that no
        // page ever runs without it.
        std::wstring script = page_environment();
        auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            [this, attempt](HRESULT, LPCWSTR) {
                // A web view lost before it got this far has no say any more.
                if (attempt == attempt_) run(requests_.ready());
                return S_OK;
            });
        if (FAILED(view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), added.get())))
            run(requests_.ready());
    }

    // The page environment, then our splash page's first-paint report,
    // which uses it.
    static std::wstring page_environment() {
        std::wstring scripts;
        for (std::span<const unsigned char> js :
             {page_environment_script(), first_paint_report_script()})
            scripts +=
                to_wide(std::string_view(reinterpret_cast<const char*>(js.data()), js.size())) +
                L"\n";
        return scripts;
    }

    void configure_settings() {
        ComPtr<ICoreWebView2Settings> settings;
        if (FAILED(view_->get_Settings(settings.put())) || !settings) return;
        settings->put_AreDevToolsEnabled(kDevTools ? TRUE : FALSE);
        // alert, confirm and prompt are answered in dialogs of ours.
        settings->put_AreDefaultScriptDialogsEnabled(FALSE);
        // Pages reach the shell only through the command bridge.
        settings->put_AreHostObjectsAllowed(FALSE);
        settings->put_IsWebMessageEnabled(TRUE);
        // An application window, not a browser: no address preview at the
        // bottom; the context menu and the web view's own keys stay, for
        // editing, find and print (their browser entries and keys are
        // taken out by the handlers).
        settings->put_IsStatusBarEnabled(FALSE);
        settings->put_AreDefaultContextMenusEnabled(TRUE);
    }

    void add_event_handlers() {
        EventRegistrationToken token{};
        view_->add_NavigationStarting(
            make_handler<ICoreWebView2NavigationStartingEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    if (on_navigation_starting(args, true)) requests_.load_started();
                    return S_OK;
                })
                .get(),
            &token);
        // Frames are asked too: a frame's request carries the engine's
        // cookies as well, whatever it loads.
        view_->add_FrameNavigationStarting(
            make_handler<ICoreWebView2NavigationStartingEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    on_navigation_starting(args, false);
                    return S_OK;
                })
                .get(),
            &token);
        view_->add_NavigationCompleted(
            make_handler<ICoreWebView2NavigationCompletedEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                    on_navigation_completed(args);
                    return S_OK;
                })
                .get(),
            &token);
        // Never a second window and never a pop-up: a request for a new
        // window is always taken here, and one the user made is judged as a
        // navigation of this window.
        view_->add_NewWindowRequested(
            make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                    args->put_Handled(TRUE);
                    on_new_window_request(args);
                    return S_OK;
                })
                .get(),
            &token);
        keep_application_menu(view_.get(), start_->environment().get(), kDevTools,
                              [this](const std::string& url) { open_as_clicked(url); });
        take_browser_keys(controller_.get());
        view_->add_ScriptDialogOpening(
            make_handler<ICoreWebView2ScriptDialogOpeningEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
                    // The page asks whether it may be left while the shell
                    // is leaving it (our page when the engine ended, the
                    // hand-off): the shell's own navigation goes, unasked.
                    // "Stay" would keep a page talking to a port the engine
                    // may no longer hold.
                    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
                    args->get_Kind(&kind);
                    if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD &&
                        shell_navigations_.waiting()) {
                        args->Accept();
                        return S_OK;
                    }
                    show_script_dialog(hwnd(), args);
                    return S_OK;
                })
                .get(),
            &token);
        view_->add_ProcessFailed(
            make_handler<ICoreWebView2ProcessFailedEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                    args->get_ProcessFailedKind(&kind);
                    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                        kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE ||
                        kind == COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED ||
                        kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)
                        graphics_watch_.process_failed();  // before the new web view is asked for
                    // The page's process is gone: the view shows nothing until
                    // something loads again, and nothing is loading any more.
                    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                        kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
                        // No page is left to take the window out of full screen.
                        leave_full_screen();
                        stranded_ = true;
                        run(requests_.load_finished());
                        content_process_failed();
                    }
                    // The whole web view is gone with its browser process; a
                    // new one is made from the UI thread's own loop, not from
                    // inside the dying one's callback.
                    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
                        leave_full_screen();
                        stranded_ = true;
                        browser_lost_ = true;
                        post_to_ui([this] { browser_process_exited(); });
                    }
                    return S_OK;
                })
                .get(),
            &token);
        watch_page_full_screen(view_.get(), [this](bool full) {
            if (follow_page_full_screen(full) && view_) ask_page_to_leave_full_screen(view_.get());
        });
        view_->add_WebMessageReceived(
            make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                    on_web_message(args);
                    return S_OK;
                })
                .get(),
            &token);
        // Every frame gets the page environment, and a frame's messages come
        // through the frame.
        if (auto frames = view_.query<ICoreWebView2_4>()) {
            frames->add_FrameCreated(
                make_handler<ICoreWebView2FrameCreatedEventHandler>(
                    [this](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) {
                        ComPtr<ICoreWebView2Frame> frame;
                        if (FAILED(args->get_Frame(frame.put())) || !frame) return S_OK;
                        auto with_messages = frame.query<ICoreWebView2Frame2>();
                        if (!with_messages) return S_OK;
                        EventRegistrationToken frame_token{};
                        with_messages->add_WebMessageReceived(
                            make_handler<ICoreWebView2FrameWebMessageReceivedEventHandler>(
                                [this](ICoreWebView2Frame* sender,
                                       ICoreWebView2WebMessageReceivedEventArgs* message) {
                                    on_frame_message(sender, message);
                                    return S_OK;
                                })
                                .get(),
                            &frame_token);
                        return S_OK;
                    })
                    .get(),
                &token);
        }
        // Our scheme's every request is answered from the embedded table.
        std::wstring filter = to_wide(kPageScheme) + L":*";
        view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        watch_local_requests();
        view_->add_WebResourceRequested(
            make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                    on_resource_requested(args);
                    return S_OK;
                })
                .get(),
            &token);
        add_download_handler();
        notifications_->attach(view_.get());
        // Notifications are the page's own, shown by the shell; the
        // microphone and camera are asked for, the rest refused.
        view_->add_PermissionRequested(
            make_handler<ICoreWebView2PermissionRequestedEventHandler>(
                [this](ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args) {
                    if (notifications_->decide(args)) return S_OK;
                    CoTaskString page;
                    sender->get_Source(page.put());
                    permissions_->requested(args, from_wide(page.view()), engine_port_);
                    return S_OK;
                })
                .get(),
            &token);
        refuse_screen_capture(view_.get());
    }

    // Downloads keep the web view's own interface, which shows each one and
    // its file; only the engine's origin starts one, and our own pages none.
    void add_download_handler() {
        auto view4 = view_.query<ICoreWebView2_4>();
        if (!view4) return;
        EventRegistrationToken token{};
        view4->add_DownloadStarting(
            make_handler<ICoreWebView2DownloadStartingEventHandler>(
                [this](ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args) {
                    CoTaskString page, uri;
                    sender->get_Source(page.put());
                    ComPtr<ICoreWebView2DownloadOperation> download;
                    if (SUCCEEDED(args->get_DownloadOperation(download.put())) && download)
                        download->get_Uri(uri.put());
                    if (!download_allowed(from_wide(page.view()), from_wide(uri.view()),
                                          engine_port_))
                        args->put_Cancel(TRUE);
                    return S_OK;
                })
                .get(),
            &token);
    }

    // Asks the policy before anything is requested; false: cancelled.
    bool on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args, bool main_frame) {
        CoTaskString uri;
        args->get_Uri(uri.put());
        BOOL by_user = FALSE;
        args->get_IsUserInitiated(&by_user);
        BOOL redirected = FALSE;
        args->get_IsRedirected(&redirected);
        UINT64 id = 0;
        args->get_NavigationId(&id);
        std::string url = from_wide(uri.view());
        // The web view counts the navigations its host asks for as the
        // user's, and says nothing of back, forward or reload here: the
        // shell's own navigations are the ones it announces for the
        // addresses the shell asked for. A redirect is the server's choice,
        // not the shell's, and not the user's either when the shell's
        // navigation led there.
        const bool fresh = main_frame && !redirected;
        const bool by_shell = fresh && shell_navigations_.is_asked(url);
        const bool shells_redirect = main_frame && redirected && shell_navigations_.under_way() &&
                                     id == shell_navigation_id_;
        const bool user = by_user != FALSE && !by_shell && !shells_redirect;
        const bool allowed =
            !on_navigate_ || on_navigate_(NavigationRequest{url, user, main_frame, by_shell});
        // What starts replaces the navigation under way; a refused one of
        // the page's leaves the shell's going.
        if (fresh && allowed) graphics_watch_.leaving_for(url);
        if (fresh && (by_shell || allowed)) {
            shell_navigations_.starting(url);
            shell_navigation_id_ = by_shell ? id : 0;
        }
        if (allowed) return true;
        args->put_Cancel(TRUE);
        if (by_shell) shell_navigations_.finished();
        return false;
    }

    // The page's process ended or hangs: the page that was shown loads again
    // in a new one, or, when that keeps happening, our page offers "Reload".
    void content_process_failed() {
        CoTaskString source;
        std::string shown;
        if (SUCCEEDED(view_->get_Source(source.put()))) shown = from_wide(source.view());
        permissions_->page_left();  // its document went with its process
        const std::string page = page_after_loss(shown);
        // A navigation of the shell's still to start loads its page in a new
        // process anyway; loading another over it would drop it.
        if (!shell_navigations_.waiting()) navigate_asked(page);
    }

    // Where the window goes when its web view lost its page: as after any
    // end of a process of its, unless the shell's own navigation was under
    // way, which goes on instead, or which the application takes up where
    // asking for it again would not do.
    std::string page_after_loss(const std::string& shown) {
        const std::optional<std::string> lost = shell_navigations_.under_way();
        shell_navigations_.finished();
        std::string page = page_after_process_end(shown);
        if (!lost) return page;
        if (on_lost_navigation_ && on_lost_navigation_(*lost)) return page;
        return page == recovery_page_url() ? page : *lost;
    }

    // Where the window goes after a process of its web view ended unasked,
    // `shown` being the page it showed; keeps that page for "Reload".
    std::string page_after_process_end(const std::string& shown) {
        // A failure while our page with "Reload" is shown keeps the page
        // that page leads back to.
        if (!shown.empty() && shown != "about:blank" && shown != recovery_page_url())
            shown_url_ = shown;
        else if (shown_url_.empty())
            shown_url_ = shell_url_;
        const ContentProcessAction action =
            recovery_.on_process_ended(ContentProcessRecovery::Clock::now());
        return action == ContentProcessAction::reload_page && !shown_url_.empty()
                   ? shown_url_
                   : recovery_page_url();
    }

    // The browser process ended: the web view and its environment are dead
    // for good (every call on them fails). A new environment and web view
    // take their place and load the page that was shown, or, when this
    // keeps happening, our page with "Reload".
    void browser_process_exited() {
        if (!controller_) return;  // being made again already
        permissions_->page_left();
        // A navigation of the shell's that had not started yet reached
        // nobody: the new web view takes it up (the end still counts).
        const std::optional<std::string> waiting = shell_navigations_.newest_waiting();
        std::string page = page_after_loss(last_source_);
        if (waiting) page = *waiting;
        shell_navigations_.clear();
        shell_navigation_id_ = 0;
        requests_.lost(page);
        memory_level_.detach();
        controller_->Close();
        controller_.reset();
        view_.reset();
        browser_lost_ = false;
        session_.restore_kept();  // the dead process's own cookies cannot be read
        const std::uint64_t attempt = begin_attempt();
        if (HRESULT hr = request_environment(attempt); FAILED(hr)) {
            KillTimer(hwnd(), reinterpret_cast<UINT_PTR>(this));
            std::fprintf(stderr, "the web view could not be started again (error %s)\n",
                         hresult_text(hr).c_str());
            give_up(hr);
        }
    }

    // What a new web view of the window shows: the page shown (the one
    // behind our page with "Reload"), or the shell's own navigation that
    // had not reached its page yet.
    std::string page_for_new_web_view() {
        CoTaskString source;
        std::string page =
            SUCCEEDED(view_->get_Source(source.put())) ? from_wide(source.view()) : last_source_;
        if (page.empty() || page == "about:blank") page = shell_url_;
        const std::optional<std::string> lost = shell_navigations_.under_way();
        const std::optional<std::string> waiting = shell_navigations_.newest_waiting();
        shell_navigations_.clear();
        shell_navigation_id_ = 0;
        if (waiting)
            page = *waiting;
        else if (lost && !(on_lost_navigation_ && on_lost_navigation_(*lost)))
            page = *lost;
        // Painting differently is what our page with "Reload" waited for.
        if (page == recovery_page_url() && !shown_url_.empty()) page = shown_url_;
        return page;
    }

    void on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
        if (!view_) return;
        UINT64 id = 0;
        if (SUCCEEDED(args->get_NavigationId(&id)) && id == shell_navigation_id_)
            shell_navigations_.finished();
        BOOL success = FALSE;
        args->get_IsSuccess(&success);
        COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        args->get_WebErrorStatus(&status);
        int http_status = 0;
        if (auto with_status = ComPtr<ICoreWebView2NavigationCompletedEventArgs>(args)
                                   .query<ICoreWebView2NavigationCompletedEventArgs2>())
            with_status->get_HttpStatusCode(&http_status);
        // Only the web view's error page is left when the window is brought
        // back; a page the server sent, whatever its status, is the user's
        // place.
        switch (classify_load_end(success != FALSE, http_status, status)) {
            case LoadEnd::page_shown:
                stranded_ = false;
                break;
            case LoadEnd::error_page:
                stranded_ = true;
                break;
            case LoadEnd::page_kept:
                break;
        }
        // What a dead browser process leaves no way to ask for.
        CoTaskString source;
        if (SUCCEEDED(view_->get_Source(source.put()))) last_source_ = from_wide(source.view());
        if (!from_engine_origin(last_source_, engine_port_))
            permissions_->page_left();
        else if (success)
            session_.remember(view_.get(), engine_origin());
        graphics_watch_.loaded(last_source_, success != FALSE);
        run(requests_.load_finished());
    }

    void on_new_window_request(ICoreWebView2NewWindowRequestedEventArgs* args) {
        BOOL by_user = FALSE;
        args->get_IsUserInitiated(&by_user);
        CoTaskString uri;
        args->get_Uri(uri.put());
        if (by_user) open_as_clicked(from_wide(uri.view()));
    }

    // What a user's click on a link to `url` would do.
    void open_as_clicked(const std::string& url) {
        if (!view_ || url.empty() || !on_navigate_ ||
            !on_navigate_(NavigationRequest{url, true, true}))
            return;
        // What the policy keeps opens here when it is a page of the shell's
        // or the engine's kind; nothing opens that would only blank the page.
        auto parsed = Url::parse(url);
        if (!parsed) return;
        const std::string scheme = parsed->scheme();
        if (scheme == "http" || scheme == "https" || scheme == kPageScheme)
            view_->Navigate(to_wide(url).c_str());
    }

    // The sender is the document the web view says the message came from,
    // never anything the message claims or the address the window shows now.
    void on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
        if (!view_) return;
        CoTaskString source, posted;
        if (FAILED(args->get_Source(source.put()))) return;
        if (FAILED(args->TryGetWebMessageAsString(posted.put()))) return;  // not a string: not ours
        std::string text = from_wide(posted.view());
        std::optional<PageEnvelope> envelope = open_page_envelope(text);
        if (!envelope) return;
        // Answers go to whatever document is shown then: if that is no
        // longer the sender's, nobody is waiting for them there.
        const auto shows_sender = [&] {
            CoTaskString current;
            return SUCCEEDED(view_->get_Source(current.put())) && current.view() == source.view();
        };
        // The receipt before the command, however long that takes.
        if (shows_sender())
            view_->PostWebMessageAsJson(to_wide(page_receipt_envelope(envelope->id)).c_str());
        std::string sender = from_wide(source.view());
        std::string reply = on_page_message_
                                ? on_page_message_(sender, std::string(envelope->message))
                                : R"({"error":"no command bridge"})";
        if (!view_ || !shows_sender()) return;
        std::wstring body = to_wide(page_reply_envelope(envelope->id, reply));
        view_->PostWebMessageAsJson(body.c_str());
    }

    // A frame's bridge call is never the page's: it is judged as coming from
    // no page of a known address, which the bridge refuses, and the refusal
    // goes back to the frame so that its call settles.
    void on_frame_message(ICoreWebView2Frame* sender,
                          ICoreWebView2WebMessageReceivedEventArgs* args) {
        CoTaskString posted;
        if (FAILED(args->TryGetWebMessageAsString(posted.put()))) return;  // not ours
        std::string text = from_wide(posted.view());
        std::optional<PageEnvelope> envelope = open_page_envelope(text);
        if (!envelope) return;
        auto frame = ComPtr<ICoreWebView2Frame>(sender).query<ICoreWebView2Frame2>();
        if (!frame) return;
        frame->PostWebMessageAsJson(to_wide(page_receipt_envelope(envelope->id)).c_str());
        std::string reply = on_page_message_ ? on_page_message_("", std::string(envelope->message))
                                             : R"({"error":"no command bridge"})";
        std::wstring body = to_wide(page_reply_envelope(envelope->id, reply));
        frame->PostWebMessageAsJson(body.c_str());
    }

    // Every address that may lead to a listener on this machine comes here
    // too (a name or address that only looks local is let through below):
    // the engine's own requests as well, and nothing of elsewhere.
    void watch_local_requests() {
        for (const wchar_t* scheme : {L"http", L"https", L"ws", L"wss"})
            for (const wchar_t* host :
                 {L"127.*", L"0.0.0.0*", L"localhost*", L"*.localhost*", L"[*", L"*@*"}) {
                const std::wstring filter = std::wstring(scheme) + L"://" + host;
                view_->AddWebResourceRequestedFilter(filter.c_str(),
                                                     COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
            }
    }

    // A request to another listener on this machine is refused before it is
    // sent: it would carry the engine's session cookie, which belongs to the
    // host whatever the port. Our scheme is served from the table; anything
    // else goes to the network as usual.
    void on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        if (FAILED(args->get_Request(request.put())) || !request) return;
        CoTaskString uri;
        request->get_Uri(uri.put());
        const std::string url = from_wide(uri.view());
        if (to_other_local_listener(url, engine_port_)) {
            respond(args, kRefused);
            return;
        }
        auto parsed = Url::parse(url);
        if (parsed && parsed->scheme() == kPageScheme) respond(args, answer_page_request(url));
    }

    static constexpr PageAnswer kRefused{.status = 403, .reason = "Forbidden"};

    void respond(ICoreWebView2WebResourceRequestedEventArgs* args, const PageAnswer& answer) {
        ComPtr<IStream> content;
        if (!answer.content.empty()) {
            *content.put() =
                SHCreateMemStream(answer.content.data(), static_cast<UINT>(answer.content.size()));
        }
        std::wstring headers;
        if (!answer.mime_type.empty()) headers = L"Content-Type: " + to_wide(answer.mime_type);
        std::wstring reason = to_wide(answer.reason);
        ComPtr<ICoreWebView2WebResourceResponse> response;
        if (SUCCEEDED(start_->environment()->CreateWebResourceResponse(
                content.get(), answer.status, reason.c_str(), headers.c_str(), response.put())))
            args->put_Response(response.get());
    }

    std::shared_ptr<StartState> start_;
    NavigationHandler on_navigate_;
    PageMessageHandler on_page_message_;
    WindowRequests requests_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> view_;
    double zoom_ = 1.0;  // the level last set or saved
    std::function<void(double)> on_zoom_changed_;
    std::function<void()> on_notification_clicked_;
    std::optional<PageNotifications> notifications_;  // from the native window on

    std::string shell_url_;  // where the shell itself last sent the window
    std::string shown_url_;  // shown when the page's process last failed
    ShellNavigations shell_navigations_;
    UINT64 shell_navigation_id_ = 0;  // the web view's number for the shell's latest
    LostNavigationHandler on_lost_navigation_;
    std::optional<std::uint16_t> engine_port_;  // none while no engine runs
    ContentProcessRecovery recovery_;
    std::unique_ptr<PermissionRequests> permissions_;  // made with the native window
    bool stranded_ = false;      // on the web view's error page, or showing nothing
    std::string last_source_;    // the address shown when a load last ended
    std::uint64_t attempt_ = 0;  // the try at getting a web view answers count for
    bool given_up_ = false;      // the window could not get a web view
    HiddenMemoryLevel memory_level_;
    SessionCarry session_;       // the engine's, across a switch of web views
    bool browser_lost_ = false;  // its replacement is on its way
    WindowGraphicsWatch graphics_watch_;
};

class WebViewRuntime final : public MainWindowRuntime {
  public:
    explicit WebViewRuntime(GraphicsMode graphics)
        : state_(std::make_shared<StartState>(graphics)) {}
    ~WebViewRuntime() override { state_->release(); }

    // Asks for the environment and comes back at once: the answer arrives
    // in the event loop, within the time limit or not at all.
    Result<void> begin(const WebViewLoader& loader, const std::wstring& data_folder) {
        auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [state = state_](HRESULT result, ICoreWebView2Environment* env) {
                state->environment_created(result, env);
                return S_OK;
            });
        set_default_web_view_background(kSplashBackground);
        ComPtr<ICoreWebView2EnvironmentOptions> options =
            make_environment_options(state_->graphics());
        HRESULT hr =
            loader.create_environment(nullptr, data_folder.c_str(), options.get(), handler.get());
        if (FAILED(hr)) {
            // Refused at once, before any engine: said here, where no callback runs.
            WebViewStartFailure failure{
                is_runtime_missing(hr),
                "the web view could not be started (error " + hresult_text(hr) + ")"};
            error_dialog(failure.runtime_missing ? kRuntimeMissingText
                                                 : to_wide(failure.message()).c_str());
            return fail(failure.runtime_missing ? std::string(kRuntimeMissing) : failure.detail);
        }
        if (!state_->start().over()) state_->arm_time_limit();
        return {};
    }

    Result<std::unique_ptr<Window>> make_window(const WindowSpec& spec,
                                                WindowHandlers handlers) override {
        auto window = std::make_unique<WebViewWindow>(spec, std::move(handlers), state_);
        if (auto created = window->create(spec); !created) return std::unexpected(created.error());
        windows_.push_back(window.get());
        return window;
    }

    bool switch_to_safe_graphics() override {
        state_->use_safe_graphics();
        for (WebViewWindow* window : windows_) window->restart_in_safe_graphics();
        return true;
    }

  private:
    std::shared_ptr<StartState> state_;
    // Never destroyed while the process runs (the shell releases them just
    // before this runtime).
    std::vector<WebViewWindow*> windows_;
};

}  // namespace

Result<std::unique_ptr<MainWindowRuntime>> prepare_main_window_runtime(GraphicsMode graphics) {
    auto loader = load_webview_loader();
    if (!loader) {
        error_dialog(kLoaderMissingText);
        return std::unexpected(loader.error());
    }
    CoTaskString version;
    HRESULT hr = loader->browser_version(nullptr, version.put());
    if (is_runtime_missing(hr) || (SUCCEEDED(hr) && version.view().empty())) {
        error_dialog(kRuntimeMissingText);
        return fail(kRuntimeMissing);
    }
    if (FAILED(hr))
        return fail("cannot query the web view runtime (error " + hresult_text(hr) + ")");
    if (const std::string installed = from_wide(version.view());
        runtime_too_old(installed, from_wide(kMinimumRuntimeVersion))) {
        error_dialog(kRuntimeTooOldText);
        return fail(std::string(kRuntimeTooOld) + " (version " + installed + ", at least " +
                    from_wide(kMinimumRuntimeVersion) + " is needed)");
    }
    auto folder = user_data_folder();
    if (!folder) return std::unexpected(folder.error());
    auto runtime = std::make_unique<WebViewRuntime>(graphics);
    if (auto begun = runtime->begin(*loader, *folder); !begun)
        return std::unexpected(begun.error());
    return runtime;
}

}  // namespace tamri::win
