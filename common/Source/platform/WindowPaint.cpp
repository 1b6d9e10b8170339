// JUCE's X11 layer is declared only when its X headers are asked for: this file compiles on its own, as their
// macros would clash with names in other files.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowPaint.h"

namespace
{
    // Waits until the X server has done everything this program asked of it.
    void syncWithServer (::Display* display)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
}

void platform::paintWindowNow (juce::Component& component)
{
    auto* peer = component.getPeer();
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();

    if (peer == nullptr || windows == nullptr || windows->getDisplay() == nullptr)
        return;

    auto* display = windows->getDisplay();
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    // Closed windows are destroyed on the server before the paint, or the area they covered would be drawn under
    // them and laid bare afterwards with nobody to paint it.
    syncWithServer (display);
    // JUCE holds a paint back while an earlier one is still on its way to the server; that one is done now.
    windows->processPendingPaintsForWindow (window);

    peer->getComponent().repaint();
    peer->performAnyPendingRepaintsNow();
    syncWithServer (display);
}
