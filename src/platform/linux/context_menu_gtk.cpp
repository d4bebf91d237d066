/*
 * Rewrites a WebKitGTK context menu in place, in two passes. The first swaps the stock entry for
 * opening a link for a custom action that hands the address to the caller's callback. The second
 * walks the menu and its submenus, removes whatever is not on the list of kept actions and tidies
 * the separators left behind. The replacement has to come first, because the second pass
 * recognises the custom entry by its action name.
 */
#include "platform/linux/context_menu_gtk.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/linux/gobject_ptr.h"

namespace tamri {
namespace {

// "Open Link" loads in this window, through the navigation policy like a
// click; a link elsewhere goes to the browser from there.
constexpr std::array kKept = {
    WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
    WEBKIT_CONTEXT_MENU_ACTION_DELETE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
    WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
    WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
    WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
    WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
    WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
    WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU,
    WEBKIT_CONTEXT_MENU_ACTION_BOLD,
    WEBKIT_CONTEXT_MENU_ACTION_ITALIC,
    WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE,
    WEBKIT_CONTEXT_MENU_ACTION_OUTLINE,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY,
    WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE,
    WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE,
    WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS,
    WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP,
    WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN,
};

// Both the name the replacement action is created with and the one kept() looks for; if the two
// differed, prune() would remove the new entry.
constexpr const char* kOpenLinkAction = "open-link";

// Separators pass here whatever their place, because only prune() can see which neighbours remain.
bool kept(WebKitContextMenuItem* item) {
    if (webkit_context_menu_item_is_separator(item)) return true;
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    // Ours, put in place of the web view's own.
    if (action == WEBKIT_CONTEXT_MENU_ACTION_CUSTOM) {
        // Custom entries all share one stock action value, so the name of the attached action
        // decides. An entry without such an action is dropped.
        GAction* ours = webkit_context_menu_item_get_gaction(item);
        return ours && g_strcmp0(g_action_get_name(ours), kOpenLinkAction) == 0;
    }
    return std::ranges::find(kKept, action) != kKept.end();
}

// Keeps the kept entries of `menu` and of its submenus, with no separator
// at either end or next to another; true when any entry is left.
bool prune(WebKitContextMenu* menu) {
    // Removal changes the menu's own list, so the loop walks a shallow copy; only the list nodes
    // are freed afterwards, not the items.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* i = items; i; i = i->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
        WebKitContextMenu* sub = webkit_context_menu_item_get_submenu(item);
        // The entry that opens a submenu must itself be kept before its contents are looked at,
        // and it goes too when pruning leaves its submenu empty.
        if (!kept(item) || (sub && !prune(sub))) webkit_context_menu_remove(menu, item);
    }
    g_list_free(items);
    // Second pass, over what is left. With separator, Copy, separator, separator, Paste,
    // separator, the first goes because no entry precedes it, the third because one is already
    // pending, and the last after the loop, leaving Copy, separator, Paste.
    bool after_entry = false;
    WebKitContextMenuItem* separator = nullptr;
    items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* i = items; i; i = i->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
        if (!webkit_context_menu_item_is_separator(item)) {
            after_entry = true;
            separator = nullptr;
        } else if (!after_entry || separator) {
            webkit_context_menu_remove(menu, item);
        } else {
            separator = item;
        }
    }
    // Still set only when no entry followed the last separator, so that one is trailing.
    if (separator) webkit_context_menu_remove(menu, separator);
    g_list_free(items);
    return webkit_context_menu_get_n_items(menu) > 0;
}

// Travels with the action as object data, so it lives as long as the action does and is deleted
// with it.
struct OpenLink {
    std::string uri;
    std::function<void(const std::string&)> open;
};

void replace_open_link(WebKitContextMenu* menu, const char* uri,
                       std::function<void(const std::string&)> open_link) {
    GList* items = webkit_context_menu_get_items(menu);
    for (GList* i = items; i; i = i->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
        if (webkit_context_menu_item_get_stock_action(item) != WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK)
            continue;
        // Taken before the removal, so the new entry lands where the old one stood.
        const int at = g_list_position(items, i);
        // This reference ends with the scope; the menu item made from the action holds its own,
        // which keeps the action and its link data alive while the menu exists.
        GObjectPtr<GSimpleAction> action(g_simple_action_new(kOpenLinkAction, nullptr));
        g_object_set_data_full(
            G_OBJECT(action.get()), "link", new OpenLink{uri, std::move(open_link)},
            +[](gpointer link) { delete static_cast<OpenLink*>(link); });
        g_signal_connect(action.get(), "activate",
                         G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer) {
                             auto* link = static_cast<OpenLink*>(g_object_get_data(G_OBJECT(a), "link"));
                             link->open(link->uri);
                         }),
                         nullptr);
        webkit_context_menu_remove(menu, item);
        webkit_context_menu_insert(
            menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), "Open Link", nullptr),
            at);
        // Only the first match is replaced: the callback has been moved from, and the list being
        // walked has changed.
        return;
    }
}

}  // namespace

bool keep_application_entries(WebKitContextMenu* menu, WebKitHitTestResult* hit,
                              std::function<void(const std::string&)> open_link) {
    const char* uri = hit ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    // Without a link address the menu's entries go to prune() unreplaced.
    if (uri && *uri) replace_open_link(menu, uri, std::move(open_link));
    return prune(menu);
}

}  // namespace tamri
