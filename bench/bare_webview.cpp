// The floor for the shell's start-up and footprint figures: nothing but a
// GtkWindow with a WebKitWebView showing a page of the same size as the
// shell's splash page (the same bytes, loaded as HTML). With --never, the
// same with the web view's hardware-acceleration policy set to never.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    const bool never = argc == 3 && std::strcmp(argv[1], "--never") == 0;
    if (argc != 2 && !never) {
        g_printerr("usage: %s [--never] PAGE.html\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[argc - 1], std::ios::binary);
    std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare web view");
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    GtkWidget* view = webkit_web_view_new();
    if (never)
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
