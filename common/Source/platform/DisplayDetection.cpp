#include "DisplayDetection.h"

#include <cstdlib>
#include <dlfcn.h>

namespace platform
{
    bool isDisplayAvailable()
    {
        // JUCE's Linux windows talk to X only; a Wayland-only session without XWayland has no DISPLAY.
        const char* display = std::getenv ("DISPLAY");

        if (display == nullptr || *display == '\0')
            return false;

        // X11 is loaded at run time, as JUCE does, so the program also starts where no libX11 is installed.
        // The library stays loaded: JUCE opens it again for its own connection.
        void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr)
            return false;

        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

        if (openDisplay == nullptr || closeDisplay == nullptr)
            return false;

        void* connection = openDisplay (nullptr);

        if (connection == nullptr)
            return false;

        closeDisplay (connection);
        return true;
    }
}
