#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A window of the program's own (a chooser, a message box) centred over the window it belongs to. JUCE places it so
// before it shows, and a bare X server keeps it there; a window manager may place a new window by its own rules as
// it takes it on (after JUCE's request, in its own time): so the place is asked for again a few times over the
// first moments, until the manager has taken the window on. Message thread only.
namespace centredwindows
{
    // Centres `window` over `over` (an editor) now and again over the next half second, while both show.
    void centreOver (juce::TopLevelWindow& window, juce::Component& over);
}
