// JUCE's X11 layer is declared only when its X headers are asked for: this file compiles on its own, as their
// macros would clash with names in other files.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "DisplayLoss.h"
#include "X11Window.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace platform
{
    namespace
    {
        std::function<void()> workKeeper;
        std::atomic<bool> lost { false };

        // Called by Xlib once the connection is gone, after the I/O error handler (JUCE's). Every X call from here
        // on would fail again, so nothing returns to JUCE.
        void onConnectionLost (::Display*, void*)
        {
            // A second thread meeting the loss waits while the first keeps the work and ends the process.
            if (lost.exchange (true))
            {
                for (;;)
                    ::pause();
            }

            if (workKeeper != nullptr)
                workKeeper();

            std::fflush (nullptr);
            std::_Exit (1);
        }
    }

    bool keepWorkWhenTheDisplayIsLost (std::function<void()> keepWork)
    {
        auto* display = x11::displayInUse();

        if (display == nullptr)
            return false;

        // The library JUCE loaded (at run time, as here): looked up, never loaded again.
        void* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);

        if (x11 == nullptr)
            return false;

        using ExitHandler = void (*) (::Display*, void*);
        using SetExitHandler = void (*) (::Display*, ExitHandler, void*);
        const auto setExitHandler = reinterpret_cast<SetExitHandler> (::dlsym (x11, "XSetIOErrorExitHandler"));
        ::dlclose (x11);   // JUCE's own handle keeps the library loaded

        if (setExitHandler == nullptr)
            return false;

        workKeeper = std::move (keepWork);

        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            setExitHandler (display, onConnectionLost, nullptr);
        }

        return true;
    }
}
