/*
 * Rewrites the web view's context menu in place each time one is requested. A new MenuFilter first
 * reads the address of the link under the pointer, if any, then prunes the menu in two passes: the
 * first judges each entry and descends into submenus, the second removes or replaces entries in
 * the runtime's own collection. The shared rules in context_menu_entry_fate and kept_menu_entries
 * decide what stays. A menu with nothing but separators left is not shown.
 */
#include "platform/windows/webview/context_menu_win.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/portable/context_menu_entries.h"
#include "platform/windows/wide_text_win.h"

namespace tamri::win {
namespace {

// The ampersand makes O the entry's access key.
constexpr wchar_t kOpenLinkLabel[] = L"&Open link";

using Item = ICoreWebView2ContextMenuItem;
using Items = ICoreWebView2ContextMenuItemCollection;

// Serves one menu only: link_ is set when there is a link but never cleared, so a reused filter
// could offer the previous menu's link.
class MenuFilter {
  public:
    MenuFilter(bool inspector, ComPtr<ICoreWebView2Environment9> environment,
               std::shared_ptr<std::function<void(const std::string&)>> open_link)
        : inspector_(inspector),
          environment_(std::move(environment)),
          open_link_(std::move(open_link)) {}

    void filter(ICoreWebView2ContextMenuRequestedEventArgs* args) {
        ComPtr<ICoreWebView2ContextMenuTarget> target;
        if (SUCCEEDED(args->get_ContextMenuTarget(target.put())) && target) {
            BOOL has_link = FALSE;
            CoTaskString uri;
            if (SUCCEEDED(target->get_HasLinkUri(&has_link)) && has_link &&
                SUCCEEDED(target->get_LinkUri(uri.put())))
                link_ = from_wide(uri.view());
        }
        // The link has to be read by this point, since prune builds the replacement entry from it.
        ComPtr<Items> items;
        // No menu at all rather than an empty one.
        if (FAILED(args->get_MenuItems(items.put())) || !items || !prune(items.get()))
            args->put_Handled(TRUE);
    }

  private:
    // Leaves the kept entries of `items` and of their submenus; true when
    // any is left.
    bool prune(Items* items) {
        UINT32 count = 0;
        if (FAILED(items->get_Count(&count))) return false;
        std::vector<MenuEntryView> entries(count);
        std::vector<ComPtr<Item>> ours(count);  // in place of the runtime's
        for (UINT32 i = 0; i < count; ++i) {
            ComPtr<Item> item;
            if (FAILED(items->GetValueAtIndex(i, item.put())) || !item) {
                // An unreadable item still takes its slot, so that indexes in `entries` and `ours`
                // keep matching the collection's.
                entries[i].emptied = true;
                continue;
            }
            CoTaskString name;
            item->get_Name(name.put());
            entries[i].name = from_wide(name.view());
            COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
            item->get_Kind(&kind);
            entries[i].separator = kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
            // A separator has no fate of its own; kept_menu_entries judges it with the whole list
            // in view.
            if (entries[i].separator) continue;
            switch (context_menu_entry_fate(entries[i].name, inspector_)) {
                case MenuEntryFate::keep:
                    if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
                        ComPtr<Items> children;
                        // The submenu is pruned before its parent is judged, so a parent left
                        // without usable children counts as emptied.
                        entries[i].emptied = FAILED(item->get_Children(children.put())) ||
                                             !children || !prune(children.get());
                    }
                    break;
                case MenuEntryFate::open_link:
                    ours[i] = open_link_item();
                    // Without a link, or when the item could not be created, there is nothing to
                    // put in the entry's place.
                    entries[i].emptied = !ours[i];
                    break;
                case MenuEntryFate::drop:
                    break;
            }
        }
        const std::vector<bool> kept = kept_menu_entries(entries, inspector_);
        bool any = false;
        // Backwards, because a removal shifts only the entries behind it, which are already done.
        // With four entries where 1 is dropped and 2 is ours: 3 stays, 2 is removed and ours
        // inserted at 2, 1 is removed, 0 stays. A count of zero skips the loop.
        for (UINT32 i = count; i-- > 0;) {
            if (!kept[i] || ours[i]) items->RemoveValueAtIndex(i);
            if (kept[i] && ours[i]) items->InsertValueAtIndex(i, ours[i].get());
            // Separators alone do not make a menu worth showing.
            any = any || (kept[i] && !entries[i].separator);
        }
        return any;
    }

    // Ours, for the link the menu is for; none without a link.
    ComPtr<Item> open_link_item() {
        ComPtr<Item> item;
        if (link_.empty() || !environment_ ||
            FAILED(environment_->CreateContextMenuItem(kOpenLinkLabel, nullptr,
                                                       COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND,
                                                       item.put())) ||
            !item)
            return {};
        EventRegistrationToken token{};
        // The handler carries its own copy of the link and a share of the callback: the filter is
        // a temporary, gone before the user picks an entry.
        item->add_CustomItemSelected(
            make_handler<ICoreWebView2CustomItemSelectedEventHandler>([open = open_link_,
                                                                       link = link_](Item*,
                                                                                     IUnknown*) {
                (*open)(link);
                return S_OK;
            }).get(),
            &token);
        return item;
    }

    bool inspector_;
    // Empty where the runtime lacks this interface; menus are still filtered then, but without our
    // link entry.
    ComPtr<ICoreWebView2Environment9> environment_;
    std::shared_ptr<std::function<void(const std::string&)>> open_link_;
    std::string link_;
};

}  // namespace

void keep_application_menu(ICoreWebView2* view, ICoreWebView2Environment* environment,
                           bool inspector, std::function<void(const std::string&)> open_link) {
    auto with_menus = ComPtr<ICoreWebView2>(view).query<ICoreWebView2_11>();
    // A runtime without the event shows its own menu, as before.
    if (!with_menus) return;
    auto with_items =
        ComPtr<ICoreWebView2Environment>(environment).query<ICoreWebView2Environment9>();
    // Shared so that each menu's link entry refers to the same callback instead of copying it.
    auto open = std::make_shared<std::function<void(const std::string&)>>(std::move(open_link));
    // The token is not kept, as the handler is never removed here: it stays registered with the
    // view.
    EventRegistrationToken token{};
    with_menus->add_ContextMenuRequested(
        make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
            [inspector, with_items, open](ICoreWebView2*,
                                          ICoreWebView2ContextMenuRequestedEventArgs* args) {
                MenuFilter(inspector, with_items, open).filter(args);
                return S_OK;
            })
            .get(),
        &token);
}

}  // namespace tamri::win
