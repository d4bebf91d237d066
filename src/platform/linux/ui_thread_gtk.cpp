/*
 * Moves each task to the heap and hands it to a one-shot GLib source on the default main context,
 * which frees it after the run.
 */
#include "platform/linux/ui_thread_gtk.h"

#include <glib.h>

#include <algorithm>

namespace tamri {

void post_to_ui(std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));
    // Default priority, as an idle source's usual one would wait behind redraws.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void post_to_ui_after(std::chrono::milliseconds delay, std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));
    // A negative delay becomes 0; -5 cast to guint would wait about 49 days.
    const auto ms = static_cast<guint>(std::max<long long>(0, delay.count()));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool on_ui_thread() {
    // False even on the UI thread until its loop has acquired the default context.
    return g_main_context_is_owner(g_main_context_default());
}

}  // namespace tamri
