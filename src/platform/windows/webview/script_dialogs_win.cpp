/*
 * Answers a page's alert, confirm, prompt or leave request with a native modal dialog. The entry
 * point takes a deferral, which keeps the request open after the event returns, and posts the rest
 * to the UI queue. That task shows a message box or, for a prompt, a dialog laid out in memory,
 * accepts after an alert or an OK, and completes the deferral last.
 */
#include "platform/windows/webview/script_dialogs_win.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/windows/ui_thread_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri::win {
namespace {

// Pages cannot name the reason for leaving: the text is ours, as browsers do.
constexpr wchar_t kLeaveText[] = L"Leave this page? Changes you made may not be saved.";

constexpr WORD kPromptText = 100;
constexpr WORD kPromptEdit = 101;

// Cut to 255 characters; the zeroed buffer makes a failed read an empty title.
std::wstring window_title(HWND owner) {
    wchar_t title[256] = L"";
    GetWindowTextW(owner, title, 256);
    return title;
}

// Lives on ask_text's stack while the modal dialog runs; text carries the default in and the
// answer out.
struct PromptState {
    std::wstring message;
    std::wstring text;
};

// The state pointer is null until WM_INITDIALOG stores it, and some messages come earlier, so only
// the later WM_COMMAND relies on it. FALSE leaves a message to the dialog manager.
INT_PTR CALLBACK prompt_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG:
            state = reinterpret_cast<PromptState*>(lparam);
            SetWindowLongPtrW(dialog, DWLP_USER, lparam);
            SetDlgItemTextW(dialog, kPromptText, state->message.c_str());
            SetDlgItemTextW(dialog, kPromptEdit, state->text.c_str());
            // Selects the whole default text, so that typing replaces it.
            SendDlgItemMessageW(dialog, kPromptEdit, EM_SETSEL, 0, -1);
            SetFocus(GetDlgItem(dialog, kPromptEdit));
            return FALSE;  // the focus is set
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK) {
                HWND edit = GetDlgItem(dialog, kPromptEdit);
                // One more than the length, for the terminator GetWindowTextW writes: "abc" needs
                // 4, n is 3, and the resize drops the spare.
                std::wstring text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
                int n = GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
                text.resize(static_cast<size_t>(n < 0 ? 0 : n));
                state->text = std::move(text);
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            // Escape and the caption's close button arrive as IDCANCEL too.
            if (LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

// A dialog template in memory: DLGTEMPLATE and its items, each DWORD aligned.
class Template {
  public:
    // The order is fixed by the format: menu, class and title follow the structure, then the font
    // that DS_SETFONT announces. `items` must equal the number of item() calls that follow; sizes
    // are in dialog units, not pixels.
    void header(const std::wstring& title, WORD items, short cx, short cy) {
        DLGTEMPLATE t{};
        t.style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        t.cdit = items;
        t.cx = cx;
        t.cy = cy;
        add(&t, sizeof t);
        word(0);  // no menu
        word(0);  // the standard dialog class
        text(title);
        word(9);  // point size, then the face
        text(L"Segoe UI");
    }
    void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD class_atom,
              const std::wstring& caption) {
        align();
        DLGITEMTEMPLATE i{};
        i.style = style | WS_CHILD | WS_VISIBLE;
        i.x = x;
        i.y = y;
        i.cx = cx;
        i.cy = cy;
        i.id = id;
        add(&i, sizeof i);
        // 0xFFFF says that a predefined class atom follows instead of a class name.
        word(0xFFFF);
        word(class_atom);
        text(caption);
        word(0);  // no creation data
    }
    // Valid only until the next item is added, since growth may move the bytes.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

  private:
    void add(const void* p, size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    void word(WORD w) { add(&w, sizeof w); }
    // Copies the terminator too, which the format needs: "OK" takes 6 bytes, an empty caption 2.
    void text(const std::wstring& s) { add(s.c_str(), (s.size() + 1) * sizeof(wchar_t)); }
    // Pads to the next multiple of four, so 30 bytes become 32; an item starting elsewhere would
    // be misread.
    void align() {
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    std::vector<unsigned char> bytes_;
};

// Changes text only on OK. A dialog that cannot be created returns something other than IDOK and
// so counts as a cancel.
bool ask_text(HWND owner, const std::wstring& message, std::wstring& text) {
    constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082;
    Template t;
    t.header(window_title(owner), 4, 260, 96);
    t.item(SS_LEFT | SS_NOPREFIX, 8, 8, 244, 36, kPromptText, kStatic, L"");
    t.item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 50, 244, 14, kPromptEdit, kEdit, L"");
    t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 146, 74, 50, 14, IDOK, kButton, L"OK");
    t.item(BS_PUSHBUTTON | WS_TABSTOP, 202, 74, 50, 14, IDCANCEL, kButton, L"Cancel");
    PromptState state{message, text};
    INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), owner, prompt_proc,
                                        reinterpret_cast<LPARAM>(&state));
    if (r != IDOK) return false;
    text = std::move(state.text);
    return true;
}

}  // namespace

void show_script_dialog(HWND owner, ICoreWebView2ScriptDialogOpeningEventArgs* raw) {
    ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> args(raw);
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return;
    // Captured by value, because the task runs after this function has returned.
    post_to_ui([owner, args, deferral] {
        // Stays an alert if the kind cannot be read.
        COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
        args->get_Kind(&kind);
        CoTaskString message_text;
        args->get_Message(message_text.put());
        std::wstring message(message_text.view());
        std::wstring title = window_title(owner);
        switch (kind) {
            case COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT:
                MessageBoxW(owner, message.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
                args->Accept();
                break;
            case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
            case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD: {
                const bool leaving = kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD;
                // Without Accept the request counts as cancelled: confirm gives false, and the
                // page is not left.
                if (MessageBoxW(owner, leaving ? kLeaveText : message.c_str(), title.c_str(),
                                MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1) == IDOK)
                    args->Accept();
                break;
            }
            case COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT: {
                CoTaskString initial;
                args->get_DefaultText(initial.put());
                std::wstring text(initial.view());
                if (ask_text(owner, message, text)) {
                    // An empty field still accepts, so the page gets an empty string rather than
                    // the null of a cancel.
                    args->put_ResultText(text.c_str());
                    args->Accept();
                }
                break;
            }
        }
        // Reached for each kind, accepted or not; the page's script stays blocked until then.
        deferral->Complete();
    });
}

}  // namespace tamri::win
