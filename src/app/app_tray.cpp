/*
 * Connects the tray's menu actions to the application: each one is forwarded to App or a free
 * function, and the setup options decide which optional items appear.
 */
#include "app/app_tray.h"

#include <memory>

#include "app/app.h"
#include "app/quit.h"
#include "app/setup.h"
#include "tray/tray.h"

namespace tamri {
namespace {

class AppTrayActions final : public TrayActions {
  public:
    explicit AppTrayActions(App& app) : app_(app) {}

    void show_window() override { show_main_window(app_); }
    void check_for_updates() override { app_.start_update_check(); }
    // Qualified because a bare quit would find this member, which takes no argument.
    void quit() override { tamri::quit(app_); }

  private:
    App& app_;
};

}  // namespace

Result<void> build_tray(App& app, const SetupOptions& options) {
    return build_tray(app.services().tray, app.services().autostart,
                      std::make_shared<AppTrayActions>(app),
                      TrayItems{.start_at_sign_in = !options.packaged_install,
                                .updates = updates_itself(options)});
}

}  // namespace tamri
