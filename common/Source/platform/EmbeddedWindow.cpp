// JUCE's X11 layer is declared only when its X headers are asked for: this file compiles on its own, as their
// macros would clash with names in other files.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "EmbeddedWindow.h"
#include "X11Window.h"

std::optional<juce::Point<float>> platform::pointerPositionIn (const juce::Component& component)
{
    const auto shown = x11::windowOf (component);

    if (shown.window == 0)
        return std::nullopt;

    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;

        if (! juce::X11Symbols::getInstance()->xQueryPointer (shown.display, shown.window, &root, &child, &rootX, &rootY,
                                                              &windowX, &windowY, &buttons))
            return std::nullopt;
    }

    // The window's pixels are physical; the peer's component is laid out in logical units.
    const auto scale = (float) shown.peer->getPlatformScaleFactor();
    const juce::Point<float> inWindow ((float) windowX / scale, (float) windowY / scale);
    return component.getLocalPoint (&shown.peer->getComponent(), inWindow);
}

void platform::refreshEmbeddedWindowPosition (const juce::Component& component)
{
    const auto shown = x11::windowOf (component);

    if (shown.window == 0)
        return;

    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int childCount = 0;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;

        if (! juce::X11Symbols::getInstance()->xQueryTree (shown.display, shown.window, &root, &parent, &children, &childCount))
            return;

        if (children != nullptr)
            juce::X11Symbols::getInstance()->xFree (children);
    }

    // A window whose parent is the root is placed by its own position, which JUCE keeps current.
    if (parent != 0 && parent != root)
        juce::XWindowSystem::getInstance()->getWindowBounds (shown.window, parent);
}

void platform::EmbeddedWindowTracker::mouseEnter (const juce::MouseEvent& event)
{
    refreshEmbeddedWindowPosition (*event.eventComponent);
}

void platform::EmbeddedWindowTracker::mouseDown (const juce::MouseEvent& event)
{
    refreshEmbeddedWindowPosition (*event.eventComponent);
}
