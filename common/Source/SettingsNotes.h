#pragma once

#include <juce_core/juce_core.h>

// Notes one run of a program leaves for the next start beside its settings file (a window's work kept in a file of
// its own, or why it could not be): each note in a file of its own, `.<settings file's name>.note-<pid>-<time>-<n>`
// beside the file a save replaces (so homes linking one settings file see the same notes), in the settings file's
// format. Neither leaving nor taking a note needs the settings file's lock: a program that could not take the lock
// in time still leaves its note, and where the file system has no locks at all (an NFS home without its lock
// daemon) each note is still said once, by the one program whose removal of its file the file system reports done.
namespace settingsnotes
{
    // Leaves the note `key` = `value` for the next start; never replaces a file. False, with errno saying why (a
    // full disk, a file-size limit), when it could not be made.
    bool leave (const juce::File& settingsFile, const juce::String& key, const juce::String& value);

    // Takes the notes whose keys start with `keyPrefix`: each note file this program removes is its own to say, so
    // of programs taking at once each note goes to one. A file that cannot be read (damaged, or no note) is left
    // where it is, and so is a note of another prefix.
    juce::StringPairArray take (const juce::File& settingsFile, const juce::String& keyPrefix);
}
