// JUCE's X11 layer is declared only when its X headers are asked for: this file compiles on its own, as their
// macros would clash with names in other files.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "WindowInput.h"
#include "X11Window.h"

void platform::deliverQueuedInput()
{
    auto* display = x11::displayInUse();

    if (display == nullptr)
        return;

    auto* x11 = juce::X11Symbols::getInstance();

    {
        // The server answers in order: once it has answered this, every event it made before is in Xlib's queue.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11->xSync (display, False);
    }

    // JUCE's own reader of the connection takes events until Xlib's queue is empty. It is called here rather than
    // left to the message loop, which calls it only when the connection has new bytes: the sync above has already
    // read them.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11->xConnectionNumber (display));
}

void platform::deliverInputAlreadyRead()
{
    auto* display = x11::displayInUse();

    if (display == nullptr)
        return;

    auto* x11 = juce::X11Symbols::getInstance();

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;

        if (x11->xEventsQueued (display, QueuedAlready) <= 0)
            return;
    }

    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11->xConnectionNumber (display));
}
