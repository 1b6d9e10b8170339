// JUCE's X11 layer is declared only when its X headers are asked for: this file compiles on its own, as their
// macros would clash with names in other files.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowFrame.h"
#include "X11Window.h"

namespace platform
{
    std::optional<juce::Point<int>> frameCorner (const juce::Component& component)
    {
        const auto shown = x11::windowOf (component);

        if (shown.window == 0)
            return std::nullopt;

        auto* x11 = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto topLevel = shown.window;

        // Up to the root's child: the manager's frame, or the window itself where nothing reparented it.
        for (int depth = 0; depth < 16; ++depth)
        {
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;

            if (x11->xQueryTree (shown.display, topLevel, &root, &parent, &children, &count) == 0)
                return std::nullopt;

            if (children != nullptr)
                x11->xFree (children);

            if (parent == 0 || parent == root)
                break;

            topLevel = parent;
        }

        if (topLevel == shown.window)
            return std::nullopt;

        ::Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;

        if (x11->xGetGeometry (shown.display, topLevel, &root, &x, &y, &width, &height, &border, &depth) == 0)
            return std::nullopt;

        return juce::Desktop::getInstance().getDisplays().physicalToLogical (juce::Point<int> (x, y));
    }
}
