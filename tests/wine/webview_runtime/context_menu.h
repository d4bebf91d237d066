// The web view's context menu as the SDK describes it: the runtime builds
// its menu for what was right-clicked (a page, a link, a text field with or
// without a misspelt word, an image, a selection, a video), raises
// ContextMenuRequested with it, and shows what the handlers left; an app's
// own entries come from the environment and call the app back when chosen.
#pragma once

#include <string>
#include <vector>

#include "event_args.h"

namespace standin {

class ContextMenuItems;

class ContextMenuItem final : public ICoreWebView2ContextMenuItem {
  public:
    ContextMenuItem(std::wstring name, std::wstring label, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
                    INT32 command_id);
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out,
                     {{&IID_IUnknown, this}, {&IID_ICoreWebView2ContextMenuItem, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_Label(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_CommandId(INT32* value) override;
    HRESULT STDMETHODCALLTYPE get_ShortcutKeyDescription(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_Icon(IStream** value) override;
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) override;
    HRESULT STDMETHODCALLTYPE put_IsEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_IsEnabled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_IsChecked(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_IsChecked(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection** value) override;
    HRESULT STDMETHODCALLTYPE add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler* h,
                                                     EventRegistrationToken* t) override;
    HRESULT STDMETHODCALLTYPE remove_CustomItemSelected(EventRegistrationToken t) override;

    ContextMenuItems* children() const { return children_.get(); }
    // "name", "custom(label)", "-" for a separator, "name[child ...]".
    std::string describe() const;
    const std::wstring& label() const { return label_; }
    // The user chose it: the runtime does its own entry, the app's is told.
    void choose();

  private:
    ~ContextMenuItem() = default;
    bool custom() const { return name_ == L"custom"; }
    Counted counted_;
    std::wstring name_, label_;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind_;
    INT32 command_id_;
    BOOL enabled_ = TRUE, checked_ = FALSE;
    Ref<ContextMenuItems> children_;
    Event<ICoreWebView2CustomItemSelectedEventHandler> selected_;
};

class ContextMenuItems final : public ICoreWebView2ContextMenuItemCollection {
  public:
    ContextMenuItems() : counted_("ContextMenuItemCollection") {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query(this, riid, out,
                     {{&IID_IUnknown, this}, {&IID_ICoreWebView2ContextMenuItemCollection, this}});
    }
    STANDIN_REFCOUNT
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) override;
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                              ICoreWebView2ContextMenuItem** value) override;
    HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override;
    HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32 index,
                                                 ICoreWebView2ContextMenuItem* value) override;

    void add(Ref<ContextMenuItem> item) { items_.push_back(std::move(item)); }
    const std::vector<Ref<ContextMenuItem>>& items() const { return items_; }
    std::string describe() const;
    // The entry of this menu or of a submenu labelled `label`, or none.
    ContextMenuItem* find(const std::wstring& label) const;

  private:
    ~ContextMenuItems() = default;
    Counted counted_;
    std::vector<Ref<ContextMenuItem>> items_;
};

// The web view's menu handling: raises the event for a target and keeps the
// menu it shows until the next, for the user to choose from.
class ContextMenus {
  public:
    HRESULT add(ICoreWebView2ContextMenuRequestedEventHandler* h, EventRegistrationToken* t) {
        return requested_.add(h, t);
    }
    HRESULT remove(EventRegistrationToken t) { return requested_.remove(t); }
    // `target`: page, link, editable, misspelt, image, selection or video;
    // `link`: the address a link target points to.
    void right_click(ICoreWebView2* sender, const std::wstring& page, const std::wstring& target,
                     const std::wstring& link);
    // The user picks the shown menu's entry labelled `label`.
    void choose(const std::wstring& label);
    // The view closes: its menu and handlers go.
    void clear() {
        shown_.reset();
        requested_.clear();
    }

  private:
    Event<ICoreWebView2ContextMenuRequestedEventHandler> requested_;
    Ref<ContextMenuItems> shown_;
};

}  // namespace standin
