#pragma once

#include <juce_data_structures/juce_data_structures.h>

// A window that ends without anyone to ask (SIGTERM, a log-out) while another window saved a plug-in state that
// this one would replace: neither is lost. The file keeps the other's; this one's goes to a file of its own beside
// the settings file, which JUCE's "Load a saved state..." reads, and a note in the settings has the next start say
// where it is. Message thread only.
namespace keptwindowstates
{
    // Writes `state` (as the settings hold it, base64) to a new file beside `settingsFile` and notes it in
    // `settings`. The file, or an empty File when it could not be written (nothing noted then).
    juce::File keepAside (juce::PropertySet& settings, const juce::File& settingsFile, const juce::String& state);

    // The kept files the settings note that still exist; every note is taken out.
    juce::Array<juce::File> takeNotes (juce::PropertySet& settings);

    // What the next start says of them.
    juce::String describe (const juce::Array<juce::File>& kept);

    // The message box's title.
    extern const char* const title;
}
