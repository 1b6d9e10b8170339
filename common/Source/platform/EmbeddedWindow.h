#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace platform
{
    // Where the pointer is in `component`'s own coordinates, asked of the X server relative to the component's
    // window; none when the component shows in no window, without an X display, or with the pointer on another
    // screen. JUCE 7.0.5 places a window embedded in a host's window (a plug-in editor) from where its parent was
    // when the window itself last moved, so after the host's window moves JUCE's screen positions of the window
    // and the desktop's mouse position no longer meet.
    std::optional<juce::Point<float>> pointerPositionIn (const juce::Component&);

    // Reads again where the window that shows `component` lies on the screen when it is embedded in another window,
    // so what JUCE places by screen position (menus, callout boxes, message boxes) lands at the window as it is now.
    // JUCE keeps one such position for all its embedded windows. Does nothing for a top-level window or without an
    // X display.
    void refreshEmbeddedWindowPosition (const juce::Component&);

    // Refreshes the position on entering and pressing inside the components it listens to (the editor and its
    // children): before anything placed by screen position opens.
    class EmbeddedWindowTracker final : public juce::MouseListener
    {
    public:
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
    };
}
