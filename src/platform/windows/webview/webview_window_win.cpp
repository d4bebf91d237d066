// The shipping window: a top-level window hosting the system web view, with
// the shell's own pages served under our scheme, the navigation policy asked
// before every navigation of the page and its frames, and the command bridge
// over chrome.webview.
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/content_process_recovery.h"
#include "app/downloads.h"
#include "app/page_envelope.h"
#include "app/window_requests.h"
#include "base/url.h"
#include "config/identity.h"
#include "config/pages.h"
#include "platform/page_host.h"
#include "platform/windows/main_window_win.h"
#include "platform/windows/top_level_window_win.h"
#include "platform/windows/ui_thread_win.h"
#include "platform/windows/webview/com_win.h"
#include "platform/windows/webview/environment_options_win.h"
#include "platform/windows/webview/script_dialogs_win.h"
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
constexpr wchar_t kLoaderMissingText[] =
    L"Lumeno AI cannot start because one of its files is missing or damaged "
    L"(WebView2Loader.dll).\n\nPlease install Lumeno AI again.";
constexpr COREWEBVIEW2_COLOR kBackground{255, kSplashBackground.red, kSplashBackground.green,
                                         kSplashBackground.blue};

void error_dialog(const wchar_t* text) {
    std::wstring title = to_wide(identity::kProductName);
    MessageBoxW(nullptr, text, title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

std::string hresult_text(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// What the loader reports when no runtime is installed.
bool is_runtime_missing(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

// As the web view may write an address it was given: compared as parsed.
bool same_address(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    auto pa = Url::parse(a);
    auto pb = Url::parse(b);
    return pa && pb ? pa->href() == pb->href() : a == b;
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

ComPtr<ICoreWebView2Environment>& environment() {
    static ComPtr<ICoreWebView2Environment> env;
    return env;
}

// Creates the environment and waits for it, dispatching messages meanwhile
// (the completion arrives as one).
Result<ComPtr<ICoreWebView2Environment>> create_environment(const WebViewLoader& loader,
                                                            const std::wstring& data_folder) {
    struct Outcome {
        bool done = false;
        HRESULT result = E_PENDING;
        ComPtr<ICoreWebView2Environment> env;
    };
    auto outcome = std::make_shared<Outcome>();
    auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [outcome](HRESULT result, ICoreWebView2Environment* env) {
            outcome->done = true;
            outcome->result = result;
            outcome->env = ComPtr<ICoreWebView2Environment>(env);
            return S_OK;
        });
    ComPtr<ICoreWebView2EnvironmentOptions> options = make_environment_options();
    HRESULT hr =
        loader.create_environment(nullptr, data_folder.c_str(), options.get(), handler.get());
    if (SUCCEEDED(hr)) {
        MSG msg{};
        while (!outcome->done) {
            BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0) {
                PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns it
                return fail("the web view's start was interrupted");
            }
            if (got == -1) return fail("the web view's start was interrupted");
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        hr = outcome->result;
    }
    if (SUCCEEDED(hr) && !outcome->env) hr = E_UNEXPECTED;
    if (FAILED(hr)) {
        if (is_runtime_missing(hr)) {
            error_dialog(kRuntimeMissingText);
            return fail(kRuntimeMissing);
        }
        return fail("the web view could not be started (error " + hresult_text(hr) + ")");
    }
    return outcome->env;
}

class WebViewWindow final : public TopLevelWindow {
  public:
    WebViewWindow(const WindowSpec& spec, WindowHandlers handlers)
        : TopLevelWindow(spec.label, std::move(handlers.on_close)),
          on_navigate_(std::move(handlers.on_navigate)),
          on_page_message_(std::move(handlers.on_page_message)),
          zoom_(spec.zoom),
          on_zoom_changed_(spec.on_zoom_changed) {}

    Result<void> create(const WindowSpec& spec) {
        if (auto created = create_native(spec); !created) return created;
        run(requests_.navigate(spec.url));  // waits for the web view
        // The web view calls back while this window lives: the window is never
        // destroyed before the process ends.
        auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [this](HRESULT result, ICoreWebView2Controller* controller) {
                on_controller(result, controller);
                return S_OK;
            });
        HRESULT hr = environment()->CreateCoreWebView2Controller(hwnd(), handler.get());
        if (FAILED(hr))
            return fail("cannot create the web view (error " + hresult_text(hr) + ")");
        if (spec.visible) ignore(show());
        return {};
    }

    Result<void> navigate(std::string url) override {
        post_to_ui([this, url = std::move(url)]() mutable { run(requests_.navigate(std::move(url))); });
        return {};
    }

    // Called on the UI thread when the window is brought back for the user.
    Result<void> leave_error_page() override {
        if (stranded_ && !shell_url_.empty() && view_) navigate_asked(shell_url_);
        return {};
    }

    // Called on the UI thread, by our page with "Reload".
    Result<void> reload_shown_page() override {
        if (shown_url_.empty() || !view_) return fail(kNoShownPage);
        navigate_asked(shown_url_);
        return {};
    }

    Result<void> eval_script(std::string script) override {
        post_to_ui(
            [this, script = std::move(script)]() mutable { run(requests_.script(std::move(script))); });
        return {};
    }

  private:
    void on_client_resized(const RECT& client) override {
        if (controller_) controller_->put_Bounds(client);
    }
    void on_moved() override {
        if (controller_) controller_->NotifyParentWindowPositionChanged();
    }
    void on_focused() override {
        if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }

    void run(const std::vector<WindowRequest>& requests) {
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
        asked_url_ = url;
        std::wstring text = to_wide(url);
        HRESULT hr = view_->Navigate(text.c_str());
        if (FAILED(hr)) asked_url_.clear();
        return hr;
    }

    void on_controller(HRESULT result, ICoreWebView2Controller* controller) {
        if (FAILED(result) || !controller) {
            // The window cannot show anything: the user learns why and the
            // shell ends, its final exit event stopping the engine.
            error_dialog(is_runtime_missing(result) ? kRuntimeMissingText
                                                    : L"Lumeno AI could not start its window.");
            std::fprintf(stderr, "the web view could not be created (error %s)\n",
                         hresult_text(result).c_str());
            PostQuitMessage(1);
            return;
        }
        controller_ = ComPtr<ICoreWebView2Controller>(controller);
        controller_->get_CoreWebView2(view_.put());
        if (!view_) {
            PostQuitMessage(1);
            return;
        }
        if (auto c2 = controller_.query<ICoreWebView2Controller2>())
            c2->put_DefaultBackgroundColor(kBackground);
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
            [this](HRESULT, LPCWSTR) {
                run(requests_.ready());
                return S_OK;
            });
        if (FAILED(view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), added.get())))
            run(requests_.ready());
    }

    static std::wstring page_environment() {
        std::span<const unsigned char> js = page_environment_script();
        return to_wide(std::string_view(reinterpret_cast<const char*>(js.data()), js.size()));
    }

    void configure_settings() {
        ComPtr<ICoreWebView2Settings> settings;
        if (FAILED(view_->get_Settings(settings.put())) || !settings) return;
#ifdef NDEBUG
        settings->put_AreDevToolsEnabled(FALSE);
#else
        settings->put_AreDevToolsEnabled(TRUE);
#endif
        // alert, confirm and prompt are answered in dialogs of ours.
        settings->put_AreDefaultScriptDialogsEnabled(FALSE);
        // Pages reach the shell only through the command bridge.
        settings->put_AreHostObjectsAllowed(FALSE);
        settings->put_IsWebMessageEnabled(TRUE);
        // An application window, not a browser: no address preview at the
        // bottom. The context menu stays for copy and paste; without
        // developer tools it has no inspector.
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
        view_->add_ScriptDialogOpening(
            make_handler<ICoreWebView2ScriptDialogOpeningEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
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
                    // The page's process is gone: the view shows nothing until
                    // something loads again, and nothing is loading any more.
                    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                        kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE ||
                        kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
                        stranded_ = true;
                        run(requests_.load_finished());
                    }
                    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                        kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE)
                        content_process_failed();
                    return S_OK;
                })
                .get(),
            &token);
        view_->add_WebMessageReceived(
            make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                    on_web_message(args);
                    return S_OK;
                })
                .get(),
            &token);
        // Our scheme's every request is answered from the embedded table.
        std::wstring filter = to_wide(kPageScheme) + L":*";
        view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        view_->add_WebResourceRequested(
            make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                    serve_page(args);
                    return S_OK;
                })
                .get(),
            &token);
        add_download_handler();
        // Camera, microphone, location, notifications and the rest: the
        // shell's pages need none, and the engine's interface gets none.
        view_->add_PermissionRequested(
            make_handler<ICoreWebView2PermissionRequestedEventHandler>(
                [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                    args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                    return S_OK;
                })
                .get(),
            &token);
    }

    // Downloads keep the web view's own interface, which shows each one and
    // its file; our own pages start none.
    void add_download_handler() {
        auto view4 = view_.query<ICoreWebView2_4>();
        if (!view4) return;
        EventRegistrationToken token{};
        view4->add_DownloadStarting(
            make_handler<ICoreWebView2DownloadStartingEventHandler>(
                [](ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args) {
                    CoTaskString page, uri;
                    sender->get_Source(page.put());
                    ComPtr<ICoreWebView2DownloadOperation> download;
                    if (SUCCEEDED(args->get_DownloadOperation(download.put())) && download)
                        download->get_Uri(uri.put());
                    if (!download_allowed(from_wide(page.view()), from_wide(uri.view())))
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
        std::string url = from_wide(uri.view());
        // The web view says nothing of back, forward or reload here: the
        // shell's own navigation is the one it announces next for our address.
        const bool by_shell = main_frame && !by_user && same_address(url, asked_url_);
        if (by_shell) asked_url_.clear();
        if (!on_navigate_ ||
            on_navigate_(NavigationRequest{std::move(url), by_user != FALSE, main_frame, by_shell}))
            return true;
        args->put_Cancel(TRUE);
        return false;
    }

    // The page's process ended or hangs: the page that was shown loads again
    // in a new one, or, when that keeps happening, our page offers "Reload".
    void content_process_failed() {
        CoTaskString source;
        std::string shown;
        if (SUCCEEDED(view_->get_Source(source.put()))) shown = from_wide(source.view());
        // A failure while our page with "Reload" is shown keeps the page
        // that page leads back to.
        if (!shown.empty() && shown != "about:blank" && shown != recovery_page_url())
            shown_url_ = shown;
        else if (shown_url_.empty())
            shown_url_ = shell_url_;
        const ContentProcessAction action =
            recovery_.on_process_ended(ContentProcessRecovery::Clock::now());
        navigate_asked(action == ContentProcessAction::reload_page && !shown_url_.empty()
                           ? shown_url_
                           : recovery_page_url());
    }

    void on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
        BOOL success = FALSE;
        args->get_IsSuccess(&success);
        COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        args->get_WebErrorStatus(&status);
        // A load that was cancelled (by the policy, or replaced by another)
        // leaves the page as it was; any other failure shows the web view's
        // error page, which the window leaves when it is brought back.
        if (success) {
            stranded_ = false;
        } else if (status != COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) {
            stranded_ = true;
        }
        run(requests_.load_finished());
    }

    void on_new_window_request(ICoreWebView2NewWindowRequestedEventArgs* args) {
        BOOL by_user = FALSE;
        args->get_IsUserInitiated(&by_user);
        CoTaskString uri;
        args->get_Uri(uri.put());
        std::string url = from_wide(uri.view());
        if (!by_user || url.empty() || !on_navigate_ ||
            !on_navigate_(NavigationRequest{url, true, true}))
            return;
        // What the policy keeps opens here when it is a page of the shell's
        // or the engine's kind; nothing opens that would only blank the page.
        auto parsed = Url::parse(url);
        if (!parsed) return;
        const std::string scheme = parsed->scheme();
        if (scheme == "http" || scheme == "https" || scheme == kPageScheme)
            view_->Navigate(uri.view().data());
    }

    // The sender is the document the web view says the message came from,
    // never anything the message claims or the address the window shows now.
    void on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
        CoTaskString source, posted;
        if (FAILED(args->get_Source(source.put()))) return;
        if (FAILED(args->TryGetWebMessageAsString(posted.put()))) return;  // not a string: not ours
        std::string text = from_wide(posted.view());
        std::optional<PageEnvelope> envelope = open_page_envelope(text);
        if (!envelope) return;
        std::string sender = from_wide(source.view());
        std::string reply = on_page_message_ ? on_page_message_(sender, std::string(envelope->message))
                                             : R"({"error":"no command bridge"})";
        // The reply goes to whatever document is shown now: if that is no
        // longer the sender's, nobody is waiting for it there.
        CoTaskString current;
        if (FAILED(view_->get_Source(current.put())) || current.view() != source.view()) return;
        std::wstring body = to_wide(page_reply_envelope(envelope->id, reply));
        view_->PostWebMessageAsJson(body.c_str());
    }

    void serve_page(ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        if (FAILED(args->get_Request(request.put())) || !request) return;
        CoTaskString uri;
        request->get_Uri(uri.put());
        PageAnswer answer = answer_page_request(from_wide(uri.view()));
        ComPtr<IStream> content;
        if (!answer.content.empty()) {
            *content.put() = SHCreateMemStream(answer.content.data(),
                                               static_cast<UINT>(answer.content.size()));
        }
        std::wstring headers;
        if (!answer.mime_type.empty()) headers = L"Content-Type: " + to_wide(answer.mime_type);
        std::wstring reason = to_wide(answer.reason);
        ComPtr<ICoreWebView2WebResourceResponse> response;
        if (SUCCEEDED(environment()->CreateWebResourceResponse(
                content.get(), answer.status, reason.c_str(), headers.c_str(), response.put())))
            args->put_Response(response.get());
    }

    NavigationHandler on_navigate_;
    PageMessageHandler on_page_message_;
    WindowRequests requests_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> view_;
    double zoom_ = 1.0;  // the level last set or saved
    std::function<void(double)> on_zoom_changed_;
    std::string shell_url_;  // where the shell itself last sent the window
    std::string shown_url_;  // shown when the page's process last failed
    std::string asked_url_;  // of the shell's own navigation, until it starts
    ContentProcessRecovery recovery_;
    bool stranded_ = false;  // on the web view's error page, or showing nothing
};

}  // namespace

Result<void> prepare_main_window_runtime() {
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
    auto folder = user_data_folder();
    if (!folder) return std::unexpected(folder.error());
    auto env = create_environment(*loader, *folder);
    if (!env) return std::unexpected(env.error());
    environment() = std::move(*env);
    return {};
}

Result<std::unique_ptr<Window>> make_main_window(const WindowSpec& spec, WindowHandlers handlers) {
    if (!environment()) return fail("the web view runtime was not prepared");
    auto window = std::make_unique<WebViewWindow>(spec, std::move(handlers));
    if (auto created = window->create(spec); !created) return std::unexpected(created.error());
    return window;
}

}  // namespace tamri::win
