#pragma once

#include "SettingsFiles.h"
#include "SettingsNotes.h"

#include <juce_data_structures/juce_data_structures.h>

// A window that ends without anyone to ask (SIGTERM, a log-out, its display gone) while another window saved a
// plug-in state that this one would replace: neither is lost. The file keeps the other's; this one's goes to a file
// of its own beside the settings file, which JUCE's "Load a saved state..." reads, and a note (settingsnotes) has the
// next start say where it is. So too a window whose last save could not take the settings file's lock in time
// (another program's save on a slow disk holding it). Where no file can be made there (a full disk), that is said at
// the quit and noted for the next start instead. Message thread only.
namespace keptwindowstates
{
    struct Outcome
    {
        juce::File file;       // the kept file, empty when none could be made
        juce::String failure;  // why not, as a short phrase ("the disk is full")

        bool wasKept() const noexcept { return file != juce::File(); }
    };

    // Why a window's state is kept aside.
    enum class Cause
    {
        otherWindowsSave,   // it would replace what another window saved, and no one could be asked
        lockHeld            // its last save could not take the settings file's lock in time
    };

    // Writes `state` (as the settings hold it, base64) to a new file beside `settingsFile`, never over another
    // file, and leaves a note of it for the next start; where it cannot be made, notes the loss and its reason
    // instead. A note that cannot be left in a file of its own goes into `settings`, to be saved with them.
    Outcome keepAside (juce::PropertySet& settings, const juce::File& settingsFile, const juce::String& state,
                       Cause cause = Cause::otherWindowsSave);

    struct Notes
    {
        juce::Array<juce::File> kept;          // the kept files that still exist (another window's save)
        juce::Array<juce::File> keptUnsaved;   // the same, of windows whose last save met the lock held
        juce::StringArray lost;                // why a window's state could not be kept, one per window
        juce::StringArray lostUnsaved;         // the same, of windows whose last save met the lock held

        // The notes behind each, held by this window until its box was read (settingsnotes::Found::said).
        settingsnotes::Found keptNotes, keptUnsavedNotes, lostNotes, lostUnsavedNotes;

        bool isEmpty() const noexcept
        {
            return kept.isEmpty() && keptUnsaved.isEmpty() && lost.isEmpty() && lostUnsaved.isEmpty();
        }
    };

    // The notes of the last ends, each held by one window alone of those starting at once (settingsnotes), for the
    // window to say; a note is removed only once its box was read. Those the settings file holds (an earlier
    // release's, or one that could not go in a file of its own) are taken out under its lock into files of their
    // own first. A kept file is found beside the settings also where its note names another home's path (a copied
    // home); a note whose kept file is gone says nothing and is removed.
    Notes findNotes (settingsfiles::SettingsFile& settings);

    // What the next start says of the kept files, and of the states that could not be kept.
    juce::String describe (const juce::Array<juce::File>& kept);
    juce::String describeUnsaved (const juce::Array<juce::File>& kept);
    juce::String describeLost (const juce::StringArray& reasons);
    juce::String describeLostUnsaved (const juce::StringArray& reasons);

    // What the ending window says, over itself while it is still there, when its state could not be kept.
    juce::String describeNotKept (const juce::File& settingsFile, const juce::String& reason);

    // The message boxes' titles: files kept at the last end (another window's save, the lock held), states lost
    // then, and this window's not kept now.
    extern const char* const title;
    extern const char* const unsavedTitle;
    extern const char* const lostTitle;
    extern const char* const unsavedLostTitle;
    extern const char* const notKeptTitle;
}
