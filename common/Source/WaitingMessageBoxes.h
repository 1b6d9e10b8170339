#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The desktop's message boxes: each stands over the editor that shows, in its look (MessageBoxAnchor). One asked
// for while no editor shows (Pendrel reads its presets before its window opens, or the window is minimised) waits
// until one shows, with the others asked for meanwhile in their order, rather than coming up in JUCE's own look
// with no editor under it. Message thread only.
namespace messageboxes
{
    // A box with a warning icon and one OK button, now or once an editor shows; never blocks.
    void showOverEditor (const juce::String& title, const juce::String& message);

    // The boxes still waiting for an editor.
    int numWaiting();
}
