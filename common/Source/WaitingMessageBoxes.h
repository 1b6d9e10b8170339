#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The desktop's message boxes: each stands over the editor that shows, in its look (MessageBoxAnchor). One asked
// for while no editor shows (Pendrel reads its presets before its window opens, or the window is minimised) waits
// until one shows, rather than coming up in JUCE's own look with no editor under it. Boxes come up one after
// another, in the order asked for. Message thread only.
namespace messageboxes
{
    // A box with a warning icon and one OK button, now or once an editor shows; never blocks.
    void showOverEditor (const juce::String& title, const juce::String& message);

    // Runs `work` once no box stands or waits (at once when none does), in the order asked for.
    void afterAll (std::function<void()> work);

    // The boxes still waiting for an editor or for the box before them to close.
    int numWaiting();
}
