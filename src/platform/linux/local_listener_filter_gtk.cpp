#include "platform/linux/local_listener_filter_gtk.h"

#include <glib/gstdio.h>

#include <cstdio>
#include <string>
#include <utility>

#include "config/identity.h"
#include "platform/portable/local_listeners.h"
#include "platform/portable/shell_log.h"

namespace tamri {
namespace {

// One filter, saved again under the same name for every port.
constexpr const char* kFilterName = "local-listeners";
constexpr const char* kFilterFailed =
    "error: the filter that keeps pages off other local listeners could not be made: ";

// The web view keeps its compiled filters in a folder: ours, private, beside
// its cache.
std::string store_folder() {
    std::string folder = std::string(g_get_user_cache_dir()) + "/" +
                         std::string(identity::kIdentifier) + "/content-filters";
    g_mkdir_with_parents(folder.c_str(), 0700);
    return folder;
}

}  // namespace

LocalListenerFilter::LocalListenerFilter(WebKitUserContentManager* manager)
    : manager_(manager), store_(webkit_user_content_filter_store_new(store_folder().c_str())) {}

void LocalListenerFilter::keep_to(std::optional<std::uint16_t> port, std::function<void()> ready) {
    asked_ = port;
    ready_ = std::move(ready);
    // One save at a time: the store keeps one file per name, and a save that
    // ended after a later one would put the older port back.
    if (!saving_) save();
}

void LocalListenerFilter::save() {
    saving_ = true;
    saving_port_ = asked_;
    const std::string rules = local_listener_filter_rules(saving_port_);
    GBytes* source = g_bytes_new(rules.data(), rules.size());
    webkit_user_content_filter_store_save(store_.get(), kFilterName, source, nullptr,
                                          &LocalListenerFilter::saved, this);
    g_bytes_unref(source);
}

void LocalListenerFilter::saved(GObject* store, GAsyncResult* result, gpointer self) {
    auto* f = static_cast<LocalListenerFilter*>(self);
    f->saving_ = false;
    GError* error = nullptr;
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
    if (filter) {
        // Of the same name, so it takes the old one's place at once: there
        // is never a moment without one.
        webkit_user_content_manager_add_filter(f->manager_, filter);
        webkit_user_content_filter_unref(filter);
    } else {
        const std::string text =
            std::string(kFilterFailed) + (error ? error->message : "no reason given");
        log_event(text);
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    if (error) g_error_free(error);
    if (f->asked_ != f->saving_port_) {
        f->save();  // another port was asked for meanwhile
        return;
    }
    if (auto ready = std::exchange(f->ready_, nullptr)) ready();
}

}  // namespace tamri
