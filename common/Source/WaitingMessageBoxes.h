#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The desktop's message boxes: each stands over the editor that shows, in its look (MessageBoxAnchor). One asked
// for while no editor shows (Pendrel reads its presets before its window opens, or the window is minimised) waits
// until one shows, rather than coming up in JUCE's own look with no editor under it. Boxes come up one after
// another, in the order asked for. Message thread only.
namespace messageboxes
{
    // A box with a warning icon and one OK button, now or once an editor shows; never blocks. `onRead` runs once the
    // user closed it (its button, Return or Escape), never where the program's quit closed it or it never showed.
    void showOverEditor (const juce::String& title, const juce::String& message, std::function<void()> onRead = {});

    // A question with the options' title, message, icon and buttons (the first button answers 1, the second 2, the
    // last 0, which Escape presses), now or once an editor shows, as the boxes are; `onAnswer` gets the answer. A
    // box closed by the program's quit (JUCE cancelling its modal boxes) answers 0; one still waiting is never
    // answered.
    void askOverEditor (const juce::MessageBoxOptions& question, std::function<void (int)> onAnswer);

    // Runs `work` once no box stands or waits (at once when none does), in the order asked for.
    void afterAll (std::function<void()> work);

    // A quit request about to ask its own question in the window, over which no box may stand: the box standing now
    // is taken down unanswered and waits again, first, with every box and work after it, until resumeHeldBack().
    // A program that then quits never shows them; one that stays shows them again as they were.
    void holdBackForQuit();
    void resumeHeldBack();

    // The quit's own last word (what it could not keep), shown while the program still has its window: what was
    // held back for the quit is dropped (the program quits, so it never shows), and `onClosed` runs once the box
    // closes, however it closed.
    void showAtQuit (const juce::String& title, const juce::String& message, std::function<void()> onClosed);

    // The boxes still waiting for an editor or for the box before them to close.
    int numWaiting();
}
