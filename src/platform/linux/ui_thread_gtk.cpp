#include "platform/linux/ui_thread_gtk.h"

#include <glib.h>

namespace tamri {

void post_to_ui(std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool on_ui_thread() {
    return g_main_context_is_owner(g_main_context_default());
}

}  // namespace tamri
