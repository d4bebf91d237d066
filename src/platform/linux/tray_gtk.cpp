// The tray on Linux: a GtkStatusIcon, shown by desktops that host XEmbed
// tray icons (or bridge them). Left click activates, right click opens the
// menu.
#include <gtk/gtk.h>

#include <vector>

#include "platform/linux/gobject_ptr.h"
#include "platform/tray.h"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace tamri {
namespace {

class GtkMenuEntry final : public MenuItem {
  public:
    GtkMenuEntry(GtkWidget* widget, std::string id)
        : widget_(GObjectPtr<GtkWidget>::sink(widget)), id_(std::move(id)) {}

    Result<void> set_checked(bool checked) override {
        if (!GTK_IS_CHECK_MENU_ITEM(widget_.get())) return fail("not a check item");
        // Changing the mark activates the item in GTK; that is not a click.
        if (activate_handler_) g_signal_handler_block(widget_.get(), activate_handler_);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget_.get()), checked);
        if (activate_handler_) g_signal_handler_unblock(widget_.get(), activate_handler_);
        return {};
    }

    GtkWidget* widget() const { return widget_.get(); }
    const std::string& id() const { return id_; }
    void set_activate_handler(gulong handler) { activate_handler_ = handler; }

  private:
    GObjectPtr<GtkWidget> widget_;
    std::string id_;
    gulong activate_handler_ = 0;
};

class GtkTrayMenu final : public Menu {
  public:
    GtkTrayMenu(GtkWidget* menu, std::vector<std::shared_ptr<GtkMenuEntry>> items)
        : menu_(GObjectPtr<GtkWidget>::sink(menu)), items_(std::move(items)) {}
    GtkWidget* widget() const { return menu_.get(); }
    const std::vector<std::shared_ptr<GtkMenuEntry>>& items() const { return items_; }

  private:
    GObjectPtr<GtkWidget> menu_;
    std::vector<std::shared_ptr<GtkMenuEntry>> items_;
};

// Lives until the process ends.
struct TrayIcon {
    TrayIconSpec spec;
    std::shared_ptr<GtkTrayMenu> menu;
    GtkStatusIcon* icon = nullptr;
};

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

gboolean on_button(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
    auto* tray = static_cast<TrayIcon*>(data);
    if (e->button != 1 && e->button != 2 && e->button != 3) return FALSE;
    TrayEvent event = event_from(e);
    if (tray->spec.on_event) tray->spec.on_event(event);
    bool opens_menu = event.kind == TrayEvent::Kind::kClick && event.state == ButtonState::kDown &&
                      (event.button == MouseButton::kRight ||
                       (event.button == MouseButton::kLeft && tray->spec.menu_on_left_click));
    if (opens_menu && tray->menu) {
        gtk_menu_popup_at_pointer(GTK_MENU(tray->menu->widget()), reinterpret_cast<GdkEvent*>(e));
    }
    return TRUE;
}

class GtkTray final : public TrayService {
  public:
    Result<std::shared_ptr<MenuItem>> create_command(const std::string& id,
                                                     const std::string& text) override {
        return std::make_shared<GtkMenuEntry>(gtk_menu_item_new_with_label(text.c_str()), id);
    }
    Result<std::shared_ptr<MenuItem>> create_check(const std::string& id, const std::string& text,
                                                   bool checked) override {
        GtkWidget* item = gtk_check_menu_item_new_with_label(text.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), checked);
        return std::make_shared<GtkMenuEntry>(item, id);
    }
    Result<std::shared_ptr<MenuItem>> create_separator() override {
        return std::make_shared<GtkMenuEntry>(gtk_separator_menu_item_new(), "");
    }
    Result<std::shared_ptr<Menu>> create_menu(
        std::vector<std::shared_ptr<MenuItem>> items) override {
        GtkWidget* menu = gtk_menu_new();
        std::vector<std::shared_ptr<GtkMenuEntry>> entries;
        for (auto& item : items) {
            auto entry = std::dynamic_pointer_cast<GtkMenuEntry>(item);
            if (!entry) return fail("menu item of another tray service");
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry->widget());
            gtk_widget_show(entry->widget());
            entries.push_back(std::move(entry));
        }
        return std::make_shared<GtkTrayMenu>(menu, std::move(entries));
    }

    Result<void> build_icon(TrayIconSpec spec) override {
        GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
            spec.icon_png.data(), spec.icon_png.size(), nullptr));
        GErrorHolder error;
        GObjectPtr<GdkPixbuf> pixbuf(
            gdk_pixbuf_new_from_stream(stream.get(), nullptr, error.out()));
        if (!pixbuf) return fail(std::string("tray icon image: ") + error.message());

        auto* tray = new TrayIcon{std::move(spec), nullptr, nullptr};  // lives until exit
        tray->menu = std::dynamic_pointer_cast<GtkTrayMenu>(tray->spec.menu);
        if (tray->menu) {
            for (const auto& entry : tray->menu->items()) {
                if (entry->id().empty()) continue;
                struct Activation {
                    TrayIcon* tray;
                    std::string id;
                };
                gulong handler = g_signal_connect_data(
                    entry->widget(), "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                        auto* a = static_cast<Activation*>(data);
                        if (a->tray->spec.on_menu) a->tray->spec.on_menu(a->id);
                    }),
                    new Activation{tray, entry->id()},
                    +[](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
                    GConnectFlags(0));
                entry->set_activate_handler(handler);
            }
        }
        tray->icon = gtk_status_icon_new_from_pixbuf(pixbuf.get());
        gtk_status_icon_set_name(tray->icon, tray->spec.id.c_str());
        gtk_status_icon_set_title(tray->icon, tray->spec.tooltip.c_str());
        gtk_status_icon_set_tooltip_text(tray->icon, tray->spec.tooltip.c_str());
        g_signal_connect(tray->icon, "button-press-event", G_CALLBACK(on_button), tray);
        g_signal_connect(tray->icon, "button-release-event", G_CALLBACK(on_button), tray);
        gtk_status_icon_set_visible(tray->icon, TRUE);
        return {};
    }
};

}  // namespace

std::unique_ptr<TrayService> make_system_tray() {
    return std::make_unique<GtkTray>();
}

}  // namespace tamri

G_GNUC_END_IGNORE_DEPRECATIONS
