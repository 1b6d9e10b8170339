#pragma once

namespace juce
{
    class Component;
}

namespace platform
{
    // Paints the whole window that shows `component` at once and returns when the X server has drawn it. Windows
    // this program closed just before (a chooser, a question box) are gone from the screen first, so nothing of
    // them stays painted over it. For a window about to stop reading events for a while (blocking work on the
    // message thread). Does nothing when the component shows in no window.
    void paintWindowNow (juce::Component&);

    // Whether another window stands over part of the window that shows `component`: one higher in the desktop's
    // stacking that overlaps it. Under a window manager a closed window's frame stays on the screen until the
    // manager takes it away, which it does on its own time. False without an X display or a window.
    bool isCoveredByAnotherWindow (juce::Component&);
}
