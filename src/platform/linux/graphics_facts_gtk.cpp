/*
 * Picks the EGL platform that matches the GDK display's backend, initializes EGL on that same
 * native connection and asks for the driver's name, returning default facts as soon as a step
 * fails.
 */
#include "platform/linux/graphics_facts_gtk.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstring>

namespace tamri {
namespace {

// Matches whole space-separated names only. Looking for "EGL_foo" in "EGL_foo_bar EGL_foo", the
// hit at 0 is followed by '_' and passed over, and the one at 12 counts. A null list has no
// extensions.
bool has_extension(const char* list, const char* name) {
    if (!list) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)); p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

EGLDisplay egl_display_of(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display))
        return eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, gdk_x11_display_get_xdisplay(display),
                                     nullptr);
#endif
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display))
        return eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR,
                                     gdk_wayland_display_get_wl_display(display), nullptr);
#endif
    (void)display;
    // Reached when the display is of neither kind, or its backend was not compiled in.
    return EGL_NO_DISPLAY;
}

}  // namespace

GraphicsFacts read_graphics_facts(GdkDisplay* display) {
    GraphicsFacts facts;
    if (!display) return facts;
    EGLDisplay egl = egl_display_of(display);
    if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, nullptr, nullptr)) return facts;
    // Not terminated: that would unload the driver the web view is about to
    // load again for this display.
    if (has_extension(eglQueryString(egl, EGL_EXTENSIONS), "EGL_MESA_query_driver")) {
        auto driver_name = reinterpret_cast<PFNEGLGETDISPLAYDRIVERNAMEPROC>(
            eglGetProcAddress("eglGetDisplayDriverName"));
        // The lookup can give null, so it is tested before the call.
        if (const char* name = driver_name ? driver_name(egl) : nullptr) facts.driver = name;
    }
    return facts;
}

}  // namespace tamri
