// JUCE's X11 layer is declared only when its X headers are asked for: this file compiles on its own, as their
// macros would clash with names in other files.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowPaint.h"
#include "X11Window.h"

namespace
{
    // Waits until the X server has done everything this program asked of it.
    void syncWithServer (::Display* display)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
}

bool platform::isCoveredByAnotherWindow (juce::Component& component)
{
    const auto [peer, display, window] = x11::windowOf (component);

    if (peer == nullptr)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    // What the desktop stacks: the window itself, or the frame a window manager put it in.
    ::Window top = window;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    for (;;)
    {
        if (x11->xQueryTree (display, top, &root, &parent, &children, &count) == 0)
            return false;

        if (children != nullptr)
            x11->xFree (children);

        if (parent == 0 || parent == root)
            break;

        top = parent;
    }

    XWindowAttributes ours {};

    if (x11->xGetWindowAttributes (display, top, &ours) == 0 || x11->xQueryTree (display, root, &root, &parent, &children, &count) == 0)
        return false;

    const juce::Rectangle<int> area (ours.x, ours.y, ours.width, ours.height);
    bool above = false, covered = false;

    // Bottom first: only what lies above this window can stand over it.
    for (unsigned int i = 0; i < count && ! covered; ++i)
    {
        if (children[i] == top)
        {
            above = true;
            continue;
        }

        XWindowAttributes other {};

        if (above && x11->xGetWindowAttributes (display, children[i], &other) != 0 && other.map_state == IsViewable
            && other.c_class == InputOutput)
            covered = area.intersects (juce::Rectangle<int> (other.x, other.y, other.width + 2 * other.border_width,
                                                             other.height + 2 * other.border_width));
    }

    if (children != nullptr)
        x11->xFree (children);

    return covered;
}

void platform::paintWindowNow (juce::Component& component)
{
    const auto [peer, display, window] = x11::windowOf (component);

    if (peer == nullptr)
        return;

    // Closed windows are destroyed on the server before the paint, or the area they covered would be drawn under
    // them and laid bare afterwards with nobody to paint it.
    syncWithServer (display);
    // JUCE holds a paint back while an earlier one is still on its way to the server; that one is done now.
    juce::XWindowSystem::getInstance()->processPendingPaintsForWindow (window);

    peer->getComponent().repaint();
    peer->performAnyPendingRepaintsNow();
    syncWithServer (display);
}
