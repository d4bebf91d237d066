/*
 * Simulates the web view's right-click menu: it builds the entries for a target, lets the app's
 * handlers edit them, shows the result by logging it, and carries out a choice made by label. The
 * event arguments and the code that shows the menu share one collection, so whatever a handler
 * inserts or removes is what appears. Showing is a step passed to then() on the arguments, which
 * also give out deferrals. A shown menu is kept until the next right click or choice, and a label
 * can be chosen only while one is kept.
 */
#include "context_menu.h"

#include <utility>

#include "webview.h"

namespace standin {
namespace {

constexpr auto kCommand = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
constexpr auto kSeparator = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
constexpr auto kSubmenu = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU;

// Raised before use, so the first entry gets 40001. Separators and submenus take a number too, and
// the count runs on from one menu to the next.
INT32 g_command_ids = 40000;  // the runtime's own entries' numbers
INT32 g_custom_ids = 50000;   // the app's

Ref<ContextMenuItem> item(const wchar_t* name, const wchar_t* label,
                          COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = kCommand) {
    return Ref<ContextMenuItem>::adopt(new ContextMenuItem(name, label, kind, ++g_command_ids));
}

Ref<ContextMenuItem> separator() {
    return item(L"separator", L"", kSeparator);
}

// Only fills the collection; the caller has to keep it alive.
void add_all(ContextMenuItems* menu, std::initializer_list<Ref<ContextMenuItem>> items) {
    for (const auto& i : items) menu->add(i);
}

// The entries the runtime offers for each target, in its order.
Ref<ContextMenuItems> runtime_menu(const std::wstring& target) {
    // Built anew for each click, so an app's edits to one menu never reach the next. A target not
    // named below gets the page's own menu, and every menu ends with a separator and the inspect
    // entry.
    auto menu = Ref<ContextMenuItems>::adopt(new ContextMenuItems);
    auto* m = menu.get();
    auto inspect = [&] { add_all(m, {separator(), item(L"inspectElement", L"&Inspect")}); };
    // Shared by the editable and misspelt targets. It ends with the two submenus and no separator,
    // since inspect() brings its own.
    auto editing = [&] {
        add_all(m, {item(L"emoji", L"&Emoji"), separator(), item(L"undo", L"&Undo"),
                    item(L"redo", L"&Redo"), separator(), item(L"cut", L"Cu&t"),
                    item(L"copy", L"&Copy"), item(L"paste", L"&Paste"),
                    item(L"pasteAndMatchStyle", L"Paste as plain te&xt"),
                    item(L"selectAll", L"Select &all"), separator()});
        // The kind must be kSubmenu here: the constructor creates a child collection for that kind
        // alone, and the next step fills it.
        auto direction = item(L"writingDirection", L"&Writing direction", kSubmenu);
        add_all(direction->children(),
                {item(L"default", L"&Default"), item(L"leftToRight", L"&Left to right"),
                 item(L"rightToLeft", L"&Right to left")});
        auto spelling = item(L"spellCheck", L"&Spell check", kSubmenu);
        add_all(spelling->children(),
                {item(L"languageSettings", L"&Language settings"),
                 item(L"checkSpellingOfTextFields", L"Check the spelling of text &fields",
                      COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_CHECK_BOX)});
        add_all(m, {direction, spelling});
    };
    if (target == L"link") {
        add_all(m, {item(L"openLinkInNewWindow", L"Open link in new &window"),
                    item(L"saveLinkAs", L"Save &link as"), item(L"copyLinkLocation", L"Copy lin&k"),
                    separator(), item(L"share", L"S&hare"), item(L"webCapture", L"&Web capture")});
    } else if (target == L"editable") {
        editing();
    } else if (target == L"misspelt") {
        // Both suggestions have the name "spellCheck", as does the submenu that editing() adds, so
        // a name alone does not identify an entry. Their labels differ, and find() goes by label.
        add_all(m, {item(L"spellCheck", L"world"), item(L"spellCheck", L"word"),
                    item(L"addToDictionary", L"A&dd to dictionary"), separator()});
        editing();
    } else if (target == L"image") {
        add_all(m, {item(L"openImageInNewWindow", L"Open image in new windo&w"),
                    item(L"saveImageAs", L"Sa&ve image as"), item(L"copyImage", L"Co&py image"),
                    item(L"copyImageLocation", L"C&opy image link"), separator(),
                    item(L"createQrCode", L"Create &QR code for this image"),
                    item(L"share", L"S&hare")});
    } else if (target == L"selection") {
        add_all(m,
                {item(L"copy", L"&Copy"), item(L"copyLinkToHighlight", L"Copy lin&k to highlight"),
                 separator(), item(L"print", L"&Print"),
                 item(L"readAloud", L"Read alou&d selection"), item(L"share", L"S&hare")});
    } else if (target == L"video") {
        add_all(m, {item(L"loop", L"&Loop"), item(L"showAllControls", L"Show all &controls"),
                    item(L"pictureInPicture", L"Picture in pict&ure"), separator(),
                    item(L"saveMediaAs", L"Sa&ve video as"),
                    item(L"copyVideoLocation", L"C&opy video link")});
    } else {
        add_all(m,
                {item(L"back", L"&Back"), item(L"forward", L"&Forward"),
                 item(L"reload", L"&Refresh"), separator(), item(L"saveAs", L"&Save as"),
                 item(L"print", L"&Print"), item(L"createQrCode", L"Create &QR code for this page"),
                 item(L"readAloud", L"Read alou&d"), item(L"webCapture", L"&Web capture"),
                 item(L"share", L"S&hare")});
    }
    inspect();
    return menu;
}

// Links and text fields have no kind of their own here and count as the page. The app tells them
// apart by get_HasLinkUri and get_IsEditable.
COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND target_kind(const std::wstring& target) {
    if (target == L"image") return COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_IMAGE;
    if (target == L"selection") return COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT;
    if (target == L"video") return COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_VIDEO;
    return COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE;
}

// Answers the app's questions about what was clicked, from three strings fixed at the time of the
// click. The link answers depend on the link address and not on the target's name, so an image
// inside a link can report both a source and a link.
class ContextMenuTarget final : public ICoreWebView2ContextMenuTarget {
  public:
    ContextMenuTarget(std::wstring target, std::wstring page, std::wstring link)
        : counted_("ContextMenuTarget"),
          target_(std::move(target)),
          page_(std::move(page)),
          link_(std::move(link)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out,
                     {{&IID_IUnknown, this}, {&IID_ICoreWebView2ContextMenuTarget, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* value) override {
        STANDIN_ENTER("get_Kind");
        return give(value, target_kind(target_));
    }
    HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* value) override {
        STANDIN_ENTER("get_IsEditable");
        return give(value, target_ == L"editable" || target_ == L"misspelt");
    }
    // Clicks are always in the main frame, which is why get_FrameUri gives the page's address as
    // well.
    HRESULT STDMETHODCALLTYPE get_IsRequestedForMainFrame(BOOL* value) override {
        STANDIN_ENTER("get_IsRequestedForMainFrame");
        return give(value, TRUE);
    }
    HRESULT STDMETHODCALLTYPE get_PageUri(LPWSTR* value) override {
        STANDIN_ENTER("get_PageUri");
        return copy_out(page_, value);
    }
    HRESULT STDMETHODCALLTYPE get_FrameUri(LPWSTR* value) override {
        STANDIN_ENTER("get_FrameUri");
        return copy_out(page_, value);
    }
    HRESULT STDMETHODCALLTYPE get_HasLinkUri(BOOL* value) override {
        STANDIN_ENTER("get_HasLinkUri");
        return give(value, !link_.empty());
    }
    HRESULT STDMETHODCALLTYPE get_LinkUri(LPWSTR* value) override {
        STANDIN_ENTER("get_LinkUri");
        return copy_out(link_, value);
    }
    HRESULT STDMETHODCALLTYPE get_HasLinkText(BOOL* value) override {
        STANDIN_ENTER("get_HasLinkText");
        return give(value, !link_.empty());
    }
    HRESULT STDMETHODCALLTYPE get_LinkText(LPWSTR* value) override {
        STANDIN_ENTER("get_LinkText");
        return copy_out(link_.empty() ? L"" : L"a link", value);
    }
    HRESULT STDMETHODCALLTYPE get_HasSourceUri(BOOL* value) override {
        STANDIN_ENTER("get_HasSourceUri");
        return give(value, target_ == L"image" || target_ == L"video");
    }
    HRESULT STDMETHODCALLTYPE get_SourceUri(LPWSTR* value) override {
        STANDIN_ENTER("get_SourceUri");
        // The media address is made up from the page's: the word "media" is put straight after it,
        // with no slash added.
        return copy_out(target_ == L"image" || target_ == L"video" ? page_ + L"media" : L"", value);
    }
    HRESULT STDMETHODCALLTYPE get_HasSelection(BOOL* value) override {
        STANDIN_ENTER("get_HasSelection");
        return give(value, target_ == L"selection");
    }
    HRESULT STDMETHODCALLTYPE get_SelectionText(LPWSTR* value) override {
        STANDIN_ENTER("get_SelectionText");
        return copy_out(target_ == L"selection" ? L"selected words" : L"", value);
    }

  private:
    ~ContextMenuTarget() = default;
    Counted counted_;
    std::wstring target_, page_, link_;
};

// Carries the menu to the handlers and their decision back to right_click. It holds the same
// collection that is shown later, so edits need no copying back.
class ContextMenuArgs final : public ICoreWebView2ContextMenuRequestedEventArgs, public Deferrable {
  public:
    ContextMenuArgs(Ref<ContextMenuItems> items, Ref<ContextMenuTarget> target)
        : counted_("ContextMenuRequestedArgs"),
          items_(std::move(items)),
          target_(std::move(target)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(
            this, riid, out,
            {{&IID_IUnknown, this}, {&IID_ICoreWebView2ContextMenuRequestedEventArgs, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE
    get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) override {
        STANDIN_ENTER("get_MenuItems");
        if (!value) return E_POINTER;
        *value = items_.get();
        // The caller gets a reference of its own to release, as COM asks of returned interfaces.
        // Without this, its Release would use up the one items_ holds.
        items_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** value) override {
        STANDIN_ENTER("get_ContextMenuTarget");
        if (!value) return E_POINTER;
        *value = target_.get();
        target_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Location(POINT* value) override {
        STANDIN_ENTER("get_Location");
        return give(value, POINT{100, 100});
    }
    HRESULT STDMETHODCALLTYPE put_SelectedCommandId(INT32 value) override {
        STANDIN_ENTER("put_SelectedCommandId");
        selected_ = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SelectedCommandId(INT32* value) override {
        STANDIN_ENTER("get_SelectedCommandId");
        return give(value, selected_);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        STANDIN_ENTER("put_Handled");
        handled_ = value != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        STANDIN_ENTER("get_Handled");
        return give(value, handled_);
    }
    // A handler that cannot decide at once takes a deferral; right_click reads the decision inside
    // then() for that reason.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        STANDIN_ENTER("GetDeferral");
        return get_deferral(deferral);
    }
    bool handled() const { return handled_; }
    INT32 selected() const { return selected_; }

  private:
    ~ContextMenuArgs() = default;
    Counted counted_;
    Ref<ContextMenuItems> items_;
    Ref<ContextMenuTarget> target_;
    // False until a handler says otherwise, so a menu nobody claims is shown by the runtime.
    bool handled_ = false;
    INT32 selected_ = -1;
};

}  // namespace

// --- an entry -----------------------------------------------------------------

ContextMenuItem::ContextMenuItem(std::wstring name, std::wstring label,
                                 COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind, INT32 command_id)
    : counted_("ContextMenuItem"),
      name_(std::move(name)),
      label_(std::move(label)),
      kind_(kind),
      command_id_(command_id) {
    // Whether children_ is set is what get_Children, describe() and find() go by to recognise a
    // submenu, so it has to stay unset for other kinds.
    if (kind_ == kSubmenu) children_ = Ref<ContextMenuItems>::adopt(new ContextMenuItems);
}

HRESULT ContextMenuItem::get_Name(LPWSTR* value) {
    STANDIN_ENTER("get_Name");
    return copy_out(name_, value);
}
HRESULT ContextMenuItem::get_Label(LPWSTR* value) {
    STANDIN_ENTER("get_Label");
    return copy_out(label_, value);
}
HRESULT ContextMenuItem::get_CommandId(INT32* value) {
    STANDIN_ENTER("get_CommandId");
    return give(value, command_id_);
}
HRESULT ContextMenuItem::get_ShortcutKeyDescription(LPWSTR* value) {
    STANDIN_ENTER("get_ShortcutKeyDescription");
    return copy_out(name_ == L"inspectElement" ? L"Ctrl+Shift+I" : L"", value);
}
HRESULT ContextMenuItem::get_Icon(IStream** value) {
    STANDIN_ENTER("get_Icon");
    return give(value, nullptr);
}
HRESULT ContextMenuItem::get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) {
    STANDIN_ENTER("get_Kind");
    return give(value, kind_);
}
HRESULT ContextMenuItem::put_IsEnabled(BOOL value) {
    STANDIN_ENTER("put_IsEnabled");
    if (!custom()) return E_INVALIDARG;  // the app's own entries only
    enabled_ = value;
    return S_OK;
}
HRESULT ContextMenuItem::get_IsEnabled(BOOL* value) {
    STANDIN_ENTER("get_IsEnabled");
    return give(value, enabled_);
}
// Follows the same rule as put_IsEnabled: the runtime's own entries, its spelling check box among
// them, refuse the change and keep their state.
HRESULT ContextMenuItem::put_IsChecked(BOOL value) {
    STANDIN_ENTER("put_IsChecked");
    if (!custom()) return E_INVALIDARG;
    checked_ = value;
    return S_OK;
}
HRESULT ContextMenuItem::get_IsChecked(BOOL* value) {
    STANDIN_ENTER("get_IsChecked");
    return give(value, checked_);
}
HRESULT ContextMenuItem::get_Children(ICoreWebView2ContextMenuItemCollection** value) {
    STANDIN_ENTER("get_Children");
    if (!value) return E_POINTER;
    *value = children_.get();  // none unless a submenu
    // An entry without children returns S_OK with a null collection, so the pointer has to be
    // tested before a reference is added.
    if (*value) (*value)->AddRef();
    return S_OK;
}
HRESULT ContextMenuItem::add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler* h,
                                                EventRegistrationToken* t) {
    STANDIN_ENTER("add_CustomItemSelected");
    // Any entry accepts a handler, but choose() raises the event only for the app's own.
    return selected_.add(h, t);
}
HRESULT ContextMenuItem::remove_CustomItemSelected(EventRegistrationToken t) {
    STANDIN_ENTER("remove_CustomItemSelected");
    return selected_.remove(t);
}

// Entries of the app are written by label, because they are all named "custom"; the runtime's are
// written by name. A submenu lists its children in brackets, as in "writingDirection[default
// leftToRight rightToLeft]".
std::string ContextMenuItem::describe() const {
    if (kind_ == kSeparator) return "-";
    std::string text = custom() ? "custom(" + narrow(label_) + ")" : narrow(name_);
    if (children_) text += "[" + children_->describe() + "]";
    return text;
}

// The choice is logged before anything acts on it, so the log shows it ahead of whatever the
// handlers record. For a runtime entry the log line is the whole effect.
void ContextMenuItem::choose() {
    record("context menu entry " + describe() + " chosen");
    if (!custom()) {
        record("the runtime does " + narrow(name_));
        return;
    }
    // This reference must last until selected_.clear() has run, which touches the entry after the
    // handlers have returned.
    Ref<ContextMenuItem> self(this);  // a handler may drop the menu
    selected_.raise([&](auto* h) { h->Invoke(this, nullptr); });
    // The app's entry is used once: the menu it belonged to is gone.
    selected_.clear();
}

// --- a menu ---------------------------------------------------------------------

HRESULT ContextMenuItems::get_Count(UINT32* value) {
    STANDIN_ENTER("get_Count");
    return give(value, items_.size());
}
HRESULT ContextMenuItems::GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** value) {
    STANDIN_ENTER("GetValueAtIndex");
    if (!value) return E_POINTER;
    if (index >= items_.size()) return E_INVALIDARG;
    // The slot is written as a ContextMenuItem pointer but read as an interface pointer, so the
    // interface has to stay at the very start of that class. A different first base would hand the
    // app a wrong address.
    return items_[index].copy_to(reinterpret_cast<ContextMenuItem**>(value));
}
HRESULT ContextMenuItems::RemoveValueAtIndex(UINT32 index) {
    STANDIN_ENTER("RemoveValueAtIndex");
    if (index >= items_.size()) return E_INVALIDARG;
    // Later entries move down by one. With three entries, removing index 1 makes the old entry 2
    // the new entry 1, so a caller that removes while counting upwards must not advance after a
    // removal.
    items_.erase(items_.begin() + index);
    return S_OK;
}
HRESULT ContextMenuItems::InsertValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem* value) {
    STANDIN_ENTER("InsertValueAtIndex");
    if (!value) return E_POINTER;
    // An index equal to the size is allowed here, unlike in the other two methods, and appends: a
    // menu of five entries takes 0 to 5.
    if (index > items_.size()) return E_INVALIDARG;
    // Only entries this runtime made: the ones of its menus or the
    // environment's CreateContextMenuItem.
    items_.insert(items_.begin() + index,
                  Ref<ContextMenuItem>(static_cast<ContextMenuItem*>(value)));
    return S_OK;
}

// Joins the entries with single spaces in menu order. An unedited link menu reads
// "openLinkInNewWindow saveLinkAs copyLinkLocation - share webCapture - inspectElement".
std::string ContextMenuItems::describe() const {
    std::string text;
    for (const auto& i : items_) text += (text.empty() ? "" : " ") + i->describe();
    return text;
}

// Searches depth first and returns the first match, testing a submenu's own label before its
// children. Labels must match exactly, including the access key mark: "&Copy" is found where
// "Copy" is not. The pointer is borrowed from the menu, so a caller that lets the menu go needs a
// reference first.
ContextMenuItem* ContextMenuItems::find(const std::wstring& label) const {
    for (const auto& i : items_) {
        if (i->label() == label) return i.get();
        if (i->children())
            if (ContextMenuItem* found = i->children()->find(label)) return found;
    }
    return nullptr;
}

// --- the web view's menu handling ---------------------------------------------

void ContextMenus::right_click(ICoreWebView2* sender, const std::wstring& page,
                               const std::wstring& target, const std::wstring& link) {
    // The previous menu goes before the handlers run. If the app then handles the click itself,
    // nothing is shown and choose() cannot pick from the old menu.
    shown_.reset();
    Ref<ContextMenuItems> menu = runtime_menu(target);
    auto args = Ref<ContextMenuArgs>::adopt(new ContextMenuArgs(
        menu, Ref<ContextMenuTarget>::adopt(new ContextMenuTarget(target, page, link))));
    // Logged ahead of the handlers, so the request comes before anything they record.
    record("ContextMenuRequested " + narrow(target) + (link.empty() ? "" : " " + narrow(link)));
    requested_.raise([&](auto* h) { h->Invoke(sender, args.get()); });
    // The captured Refs keep the arguments and the menu alive for as long as this step is waiting,
    // after right_click itself has returned. The plain this pointer does not do so for
    // ContextMenus, which has to outlive the wait.
    args->then([this, args, menu] {
        if (args->handled()) {
            record("context menu left to the app");
            return;
        }
        shown_ = menu;
        record("context menu shows: " + menu->describe());
    });
}

void ContextMenus::choose(const std::wstring& label) {
    // No menu shown and no such label end the same way, in one log line and no action.
    ContextMenuItem* item = shown_ ? shown_->find(label) : nullptr;
    if (!item) {
        record("no context menu entry " + narrow(label) + " shown");
        return;
    }
    // Taken before the reset below, because the menu may hold the last reference to its entries.
    // In the other order, item could point to a destroyed object.
    Ref<ContextMenuItem> chosen(item);
    shown_.reset();  // the menu closes
    chosen->choose();
}

// --- the hooks into the web view and the environment --------------------------

HRESULT WebView::add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* h,
                                          EventRegistrationToken* t) {
    if (HRESULT hr = usable("add_ContextMenuRequested"); FAILED(hr)) return hr;
    return context_menus_.add(h, t);
}

HRESULT WebView::remove_ContextMenuRequested(EventRegistrationToken t) {
    // Removing does not go through the usable() check that adding does, so a failure there cannot
    // keep a handler registered.
    entered("WebView", "remove_ContextMenuRequested");
    return context_menus_.remove(t);
}

void WebView::user_right_clicks(const std::wstring& target, const std::wstring& link) {
    // The page's own menus are off: the runtime raises nothing.
    if (!settings_->AreDefaultContextMenusEnabled()) {
        record("context menu off");
        return;
    }
    // The target object copies the address, so a later navigation does not change what it reports
    // for this click.
    context_menus_.right_click(this, source_, target, link);
}

void WebView::user_chooses_menu_entry(const std::wstring& label) {
    context_menus_.choose(label);
}

// Makes an entry that belongs to no menu until the app inserts it with InsertValueAtIndex. The
// icon is ignored. A null label or out pointer fails before a number is used up, and a successful
// call hands the new entry to the caller without a further AddRef. The kind is passed on, so a
// submenu made here starts with an empty child collection that the app can fill through
// get_Children.
HRESULT Environment::CreateContextMenuItem(LPCWSTR label, IStream*,
                                           COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
                                           ICoreWebView2ContextMenuItem** out) {
    entered("Environment", "CreateContextMenuItem");
    if (!out || !label) return E_POINTER;
    *out = new ContextMenuItem(L"custom", label, kind, ++g_custom_ids);
    return S_OK;
}

}  // namespace standin
