#include "DisplayDetection.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <thread>

namespace platform
{
    DisplayConnectionCheck::DisplayConnectionCheck()
    {
        // JUCE's Linux windows talk to X only; a Wayland-only session without XWayland has no DISPLAY.
        const char* display = std::getenv ("DISPLAY");

        // Without a display number (":N") it names no server: Xlib refuses it at once, and a wait changes nothing.
        if (display == nullptr || std::strchr (display, ':') == nullptr)
            return;

        // X11 is loaded at run time, as JUCE does, so the program also starts where no libX11 is installed.
        // The library stays loaded: JUCE opens it again for its own connection.
        void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*) (void*)> (dlsym (x11, "XCloseDisplay"));

        if (openDisplay == nullptr || closeDisplay == nullptr)
            return;

        // A server's reset takes milliseconds; one that does not answer within half a second is not there.
        constexpr int attempts = 10;

        for (int attempt = 0; attempt < attempts && connection == nullptr; ++attempt)
        {
            if (attempt > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));

            connection = openDisplay (nullptr);
        }
    }

    DisplayConnectionCheck::~DisplayConnectionCheck()
    {
        if (connection != nullptr)
            closeDisplay (connection);
    }
}
