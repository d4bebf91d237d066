#include <gio/gio.h>

#include "platform/linux/gobject_ptr.h"
#include "platform/opener.h"

namespace tamri {
namespace {

// The user's default handler for the address's scheme, as the desktop
// records it (x-scheme-handler/<scheme>).
class GioOpener final : public Opener {
  public:
    Result<void> open_url(const std::string& url) override {
        GErrorHolder error;
        if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out())) {
            return fail(error.message());
        }
        return {};
    }
};

}  // namespace

std::unique_ptr<Opener> make_system_opener() {
    return std::make_unique<GioOpener>();
}

}  // namespace tamri
