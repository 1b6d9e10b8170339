#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace platform
{
    // Where the frame a window manager put around the window showing `component` stands on the screen (logical
    // pixels): asked of the X server (the window's ancestor that is a child of the root window), not worked out
    // from the frame sizes JUCE keeps, which stay as they were once the manager has gone. None where no window
    // manager frames the window (none runs, or it ended and gave the window back to the root), or no display.
    std::optional<juce::Point<int>> frameCorner (const juce::Component& component);
}
