#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A window of the program's own (a chooser, a message box) centred over the window it belongs to. JUCE places it so
// before it shows, and a bare X server keeps it there; a window manager places a new window by its own rules as it
// takes it on, after JUCE's request and in its own time (seconds on a loaded machine): so the window goes back over
// its owner whenever it is moved from there by anything but the user's hand. Message thread only.
namespace centredwindows
{
    // Centres `window` over `over` (an editor, or a hidden child marking out part of one), and again after each move
    // that no mouse button made, while both windows show.
    void centreOver (juce::TopLevelWindow& window, juce::Component& over);
}
