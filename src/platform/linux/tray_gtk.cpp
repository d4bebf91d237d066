// The tray on Linux. While a StatusNotifierWatcher runs on the session bus
// (KDE, Xfce, LXQt, waybar, GNOME's tray extensions; X11 and Wayland alike)
// the icon is a StatusNotifierItem; without one, and whenever the watcher
// goes away, it is a GtkStatusIcon for desktops that host XEmbed tray icons.
// Both show the same menu entries; on Wayland only the first exists. A left
// click (Activate) shows the window, a right click opens the menu.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <vector>

#include "platform/linux/desktop_notification_gio.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/status_notifier_gio.h"
#include "platform/tray.h"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace tamri {
namespace {

// Names the XEmbed icon's window (its X11 class), as a tray sorts icons by it.
// gtk_status_icon_set_name would hide, unrealize and show the icon again,
// and GDK then thaws updates of the new window that nothing froze: a
// critical warning at every start where a tray is running. Writing the hint
// on the window it already has changes nothing else.
void name_icon_window(GtkStatusIcon* icon, const std::string& name) {
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display)) return;
    const ::Window xid = gtk_status_icon_get_x11_window_id(icon);
    if (xid == 0) return;
    std::string res_name = name, res_class = name;
    XClassHint hint{res_name.data(), res_class.data()};
    XSetClassHint(GDK_DISPLAY_XDISPLAY(display), xid, &hint);
}

TrayEvent event_from(const GdkEventButton* e) {
    TrayEvent out;
    out.kind = e->type == GDK_2BUTTON_PRESS || e->type == GDK_3BUTTON_PRESS
                   ? TrayEvent::Kind::kDoubleClick
                   : TrayEvent::Kind::kClick;
    out.button = e->button == 1   ? MouseButton::kLeft
                 : e->button == 3 ? MouseButton::kRight
                                  : MouseButton::kMiddle;
    out.state = e->type == GDK_BUTTON_RELEASE ? ButtonState::kUp : ButtonState::kDown;
    return out;
}

TrayEvent click_of(MouseButton button) {
    return TrayEvent{TrayEvent::Kind::kClick, button, ButtonState::kUp};
}

// Lives as long as the tray service, which lives until the process ends.
class TrayIcon {
  public:
    TrayIcon(TrayIconSpec spec, std::vector<std::shared_ptr<TrayEntry>> entries,
             GObjectPtr<GdkPixbuf> image)
        : spec_(std::move(spec)), entries_(std::move(entries)), image_(std::move(image)) {}

    ~TrayIcon() {
        // The bus first, so no host call arrives while the rest goes.
        status_notifier_.reset();
        observations_.clear();
        if (menu_) gtk_widget_destroy(menu_.get());
    }

    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    void start() {
        build_menu();
        GtkIconTheme* theme = gtk_icon_theme_get_default();
        // A name the theme lacks would leave some hosts with a blank icon;
        // without it they all draw the pixmaps.
        const bool themed = theme && !spec_.icon_name.empty() &&
                            gtk_icon_theme_has_icon(theme, spec_.icon_name.c_str());
        status_notifier_ = start_status_notifier_item(StatusNotifierSpec{
            .id = spec_.id,
            .title = spec_.tooltip,
            .icon_name = themed ? spec_.icon_name : std::string(),
            .image = image_.get(),
            .entries = entries_,
            .on_menu = [this](const std::string& id) { choose(id); },
            .on_activate = [this] { tell(click_of(MouseButton::kLeft)); },
            .on_secondary_activate = [this] { tell(click_of(MouseButton::kMiddle)); },
            .on_shown = [this](bool shown) { show_xembed_icon(!shown); },
        });
    }

  private:
    void choose(const std::string& id) {
        if (spec_.on_menu) spec_.on_menu(id);
    }
    void tell(const TrayEvent& event) {
        if (spec_.on_event) spec_.on_event(event);
    }

    void build_menu() {
        menu_ = GObjectPtr<GtkWidget>::sink(gtk_menu_new());
        for (const auto& entry : entries_) {
            GtkWidget* widget = nullptr;
            switch (entry->kind()) {
                case TrayEntry::Kind::kCommand:
                    widget = gtk_menu_item_new_with_label(entry->text().c_str());
                    break;
                case TrayEntry::Kind::kCheck:
                    widget = gtk_check_menu_item_new_with_label(entry->text().c_str());
                    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), entry->checked());
                    break;
                case TrayEntry::Kind::kSeparator:
                    widget = gtk_separator_menu_item_new();
                    break;
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), widget);
            gtk_widget_show(widget);
            if (entry->id().empty()) continue;

            struct Activation {
                TrayIcon* tray;
                TrayEntry* entry;
                gulong handler = 0;
            };
            auto* activation = new Activation{this, entry.get()};
            activation->handler = g_signal_connect_data(
                widget, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer data) {
                    auto* a = static_cast<Activation*>(data);
                    a->tray->choose(a->entry->id());
                    // GTK flips a check item's mark by itself; it shows what
                    // the handler left in the entry instead.
                    if (GTK_IS_CHECK_MENU_ITEM(item)) sync_mark(item, *a->entry, a->handler);
                }),
                activation,
                +[](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
                GConnectFlags(0));
            if (entry->kind() == TrayEntry::Kind::kCheck) {
                observations_.push_back(
                    entry->observe([widget, entry = entry.get(), handler = activation->handler] {
                        sync_mark(GTK_MENU_ITEM(widget), *entry, handler);
                    }));
            }
        }
    }

    // Setting the mark activates the item in GTK; that is not a click.
    static void sync_mark(GtkMenuItem* item, const TrayEntry& entry, gulong handler) {
        g_signal_handler_block(item, handler);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked());
        g_signal_handler_unblock(item, handler);
    }

    void show_xembed_icon(bool visible) {
        if (!visible && !status_icon_) return;
        // XEmbed is X11's; a Wayland desktop without a watcher has no tray.
        if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return;
        if (!status_icon_) {
            status_icon_ = GObjectPtr<GtkStatusIcon>(gtk_status_icon_new_from_pixbuf(image_.get()));
            name_icon_window(status_icon_.get(), spec_.id);
            gtk_status_icon_set_title(status_icon_.get(), spec_.tooltip.c_str());
            gtk_status_icon_set_tooltip_text(status_icon_.get(), spec_.tooltip.c_str());
            g_signal_connect(status_icon_.get(), "button-press-event", G_CALLBACK(on_button), this);
            g_signal_connect(status_icon_.get(), "button-release-event", G_CALLBACK(on_button),
                             this);
        }
        gtk_status_icon_set_visible(status_icon_.get(), visible);
    }

    static gboolean on_button(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
        auto* tray = static_cast<TrayIcon*>(data);
        if (e->button != 1 && e->button != 2 && e->button != 3) return FALSE;
        TrayEvent event = event_from(e);
        tray->tell(event);
        bool opens_menu = event.kind == TrayEvent::Kind::kClick &&
                          event.state == ButtonState::kDown &&
                          (event.button == MouseButton::kRight ||
                           (event.button == MouseButton::kLeft && tray->spec_.menu_on_left_click));
        if (opens_menu) {
            gtk_menu_popup_at_pointer(GTK_MENU(tray->menu_.get()), reinterpret_cast<GdkEvent*>(e));
        }
        return TRUE;
    }

    TrayIconSpec spec_;
    std::vector<std::shared_ptr<TrayEntry>> entries_;
    GObjectPtr<GdkPixbuf> image_;
    GObjectPtr<GtkWidget> menu_;
    std::vector<std::shared_ptr<void>> observations_;
    GObjectPtr<GtkStatusIcon> status_icon_;
    std::unique_ptr<StatusNotifierItem> status_notifier_;
};

class LinuxTray final : public TrayService {
  public:
    Result<void> build_icon(TrayIconSpec spec) override {
        GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
            spec.icon_png.data(), spec.icon_png.size(), nullptr));
        GErrorHolder error;
        GObjectPtr<GdkPixbuf> image(gdk_pixbuf_new_from_stream(stream.get(), nullptr, error.out()));
        if (!image) return fail(std::string("tray icon image: ") + error.message());
        icon_name_ = spec.icon_name;
        std::vector<std::shared_ptr<TrayEntry>> entries;
        if (auto menu = std::dynamic_pointer_cast<TrayEntryMenu>(spec.menu)) {
            entries = menu->entries();
        }
        icon_ = std::make_unique<TrayIcon>(std::move(spec), std::move(entries), std::move(image));
        icon_->start();
        return {};
    }

    void notify(const std::string& title, const std::string& text) override {
        send_desktop_notification(title, icon_name_, title, text);
    }

  private:
    std::unique_ptr<TrayIcon> icon_;
    std::string icon_name_;
};

}  // namespace

std::unique_ptr<TrayService> make_system_tray() {
    return std::make_unique<LinuxTray>();
}

}  // namespace tamri

G_GNUC_END_IGNORE_DEPRECATIONS
