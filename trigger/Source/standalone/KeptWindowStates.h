#pragma once

#include "SettingsFiles.h"

#include <juce_data_structures/juce_data_structures.h>

// A window that ends without anyone to ask (SIGTERM, a log-out) while another window saved a plug-in state that
// this one would replace: neither is lost. The file keeps the other's; this one's goes to a file of its own beside
// the settings file, which JUCE's "Load a saved state..." reads, and a note in the settings has the next start say
// where it is. Where no file can be made there (a full disk), that is said at the quit and noted for the next start
// instead. Message thread only.
namespace keptwindowstates
{
    struct Outcome
    {
        juce::File file;       // the kept file, empty when none could be made
        juce::String failure;  // why not, as a short phrase ("the disk is full")

        bool wasKept() const noexcept { return file != juce::File(); }
    };

    // Writes `state` (as the settings hold it, base64) to a new file beside `settingsFile`, never over another
    // file, and notes it in `settings`; where it cannot be made, notes the loss and its reason instead.
    Outcome keepAside (juce::PropertySet& settings, const juce::File& settingsFile, const juce::String& state);

    struct Notes
    {
        juce::Array<juce::File> kept;   // the kept files that still exist
        juce::StringArray lost;         // why a window's state could not be kept, one per window

        bool isEmpty() const noexcept { return kept.isEmpty() && lost.isEmpty(); }
    };

    // The notes of the last ends, taken out of the settings file under its lock, so that of two windows starting
    // at once only one says each.
    Notes takeNotes (settingsfiles::SettingsFile& settings);

    // What the next start says of the kept files, and of the states that could not be kept.
    juce::String describe (const juce::Array<juce::File>& kept);
    juce::String describeLost (const juce::StringArray& reasons);

    // What the ending window says, over itself while it is still there, when its state could not be kept.
    juce::String describeNotKept (const juce::File& settingsFile, const juce::String& reason);

    // The message boxes' titles: files kept at the last end, states lost then, and this window's not kept now.
    extern const char* const title;
    extern const char* const lostTitle;
    extern const char* const notKeptTitle;
}
