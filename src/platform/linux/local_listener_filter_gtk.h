// Keeps the pages of one web view off every listener on this machine but
// the engine's, through the web view's content filter: a request it blocks
// is never sent.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/linux/gobject_ptr.h"

namespace tamri {

class LocalListenerFilter {
  public:
    // `manager` is the web view's; it outlives this.
    explicit LocalListenerFilter(WebKitUserContentManager* manager);
    LocalListenerFilter(const LocalListenerFilter&) = delete;
    LocalListenerFilter& operator=(const LocalListenerFilter&) = delete;

    // The filter for `port` (none: no engine) replaces the one in force once
    // it is made; made off the UI thread by the web view, so it takes a
    // moment. `ready` runs on the UI thread when the filter for the latest
    // port is in force (or could not be made, which is logged).
    void keep_to(std::optional<std::uint16_t> port, std::function<void()> ready);
    // Whether a filter is still being made.
    bool pending() const { return saving_; }

  private:
    void save();
    static void saved(GObject* store, GAsyncResult* result, gpointer self);

    WebKitUserContentManager* manager_;
    GObjectPtr<WebKitUserContentFilterStore> store_;
    std::optional<std::uint16_t> asked_;        // the latest port asked for
    std::optional<std::uint16_t> saving_port_;  // the port of the filter being made
    std::function<void()> ready_;
    bool saving_ = false;  // the store is making a filter now
};

}  // namespace tamri
