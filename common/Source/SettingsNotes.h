#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// Notes one run of a program leaves for the next start beside its settings file (a window's work kept in a file of
// its own, or why it could not be): each note in a file of its own, `.<settings file's name>.note-<pid>-<time>-<n>`
// beside the file a save replaces (so homes linking one settings file see the same notes), in the settings file's
// format. Where the settings are reached through a link whose drive is away, the note goes beside the link instead,
// and a start looks in both places. Neither leaving nor taking a note needs the settings file's lock: a program that
// could not take the lock in time still leaves its note.
//
// A note is removed only once a window has said it and its user closed the box: a start that ends before (a
// log-out a second after a log-in), or a program run without a window, leaves it for a later start. While one
// program holds a note to say it (a lock on the note's own file), another starting at once passes it over. Where the
// file system has no locks at all (an NFS home without its lock daemon) a note is removed as it is found, by the one
// program whose removal of its file the file system reports done: said once there, but not kept for a later start.
namespace settingsnotes
{
    // Leaves the note `key` = `value` for the next start; never replaces a file. False, with errno saying why (a
    // full disk, a file-size limit), when it could not be made in either place.
    bool leave (const juce::File& settingsFile, const juce::String& key, const juce::String& value);

    // The notes a start found, held for this program to say until it is gone.
    class Found
    {
    public:
        Found();
        ~Found();
        Found (Found&&) noexcept;
        Found& operator= (Found&&) noexcept;

        // Every found note's values whose keys start with the prefix asked for.
        const juce::StringPairArray& getValues() const noexcept { return values; }
        bool isEmpty() const noexcept { return values.size() == 0; }

        // The user has read what they say (closed its box): the notes' files are removed, each only while its name
        // still names the file that was read.
        void said();

    private:
        friend Found find (const juce::File&, const juce::String&);
        struct Held;
        std::vector<std::unique_ptr<Held>> held;
        juce::StringPairArray values;
    };

    // Finds the notes whose keys start with `keyPrefix`, beside the settings file's path and beside the file a link
    // there leads to. A note is opened only as a regular file of a note's size, never through a link and never
    // blocking; one held by another program, one that cannot be read (damaged, planted), and a note of another
    // prefix are passed over and stay where they are.
    Found find (const juce::File& settingsFile, const juce::String& keyPrefix);

    // The file a note names as kept beside the settings, only where its name starts with `keptNamePrefix` (what the
    // program names its kept files): the path it holds when a regular file is there; else a regular file of that
    // name beside the settings file's path or beside the file a link there leads to (a home copied or moved since:
    // the note still names the old home). Empty when there is none.
    juce::File keptFile (const juce::File& settingsFile, const juce::String& notedPath, const juce::String& keptNamePrefix);
}
