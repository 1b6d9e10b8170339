#pragma once

#include "XmlReader.h"
#include "platform/FileLock.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <vector>

// The programs' settings files: each standalone program's settings and Vastrin's UI settings. They keep the format
// of JUCE's PropertiesFile (storeAsXML), so files of earlier versions read and earlier versions read ours, but the
// programs read and write them here: read by the XML reader under a schema, written durably (a link stays a link,
// the file keeps its mode). JUCE's PropertiesFile parses files and the XML values in them with its own parser, so it
// is never given a file, and an XML value reaches JUCE only as text this program wrote from what the reader built.
// A file the reader refuses is set aside beside itself: the program starts with its defaults and the old file stays.
namespace settingsfiles
{
    // Entries one file may hold: far more than the programs write, few enough that JUCE's per-key inserts stay cheap.
    constexpr int maxValues = 1024;

    // A settings file: PROPERTIES holding VALUE entries (a "name" and a "val", or one XML value as a child element).
    const xmlreader::Schema& fileSchema();

    // The schema of the XML value stored under `key` (the audio device setup), null for a plain value.
    const xmlreader::Schema* valueSchema (const juce::String& key);

    // The XML value `text` holds when it is one that `key` stores, read under that key's schema; null otherwise.
    std::unique_ptr<juce::XmlElement> readXmlValue (const juce::String& key, const juce::String& text);

    struct Contents
    {
        // As JUCE's PropertiesFile keeps them: an XML value as the single-line text of its element.
        juce::StringPairArray values;
        // False when the file could not be read or set aside: it must not be replaced this run.
        bool saveable = true;
    };

    // What `file` holds. A file the reader refuses is set aside and noted (takeRefusedFiles); one that cannot be
    // read, or not be moved aside, is noted and left alone. Either way the values are empty (the defaults).
    Contents readSettings (const juce::File& file, bool ignoreCaseOfKeys = false);

    // The file's bytes, as JUCE's PropertiesFile writes them: an XML value as its element (when its key's schema
    // admits it, else it is left out), any other value as text. Characters XML cannot carry are written in the
    // writer's escape (XmlWriter), which the reader undoes.
    juce::MemoryBlock formatSettings (const juce::StringPairArray& values);

    // Writes `values` to `file` durably (created when there is none, its parent folder too; a link stays a link,
    // and no folder is made where a link leads nowhere). False on failure, which is noted once (takeSaveFailures)
    // with its own reason (a folder that could not be made says why) until a write of that file succeeds again.
    bool writeSettings (const juce::File& file, const juce::StringPairArray& values);

    // Notes, as a failed write would, that `file` cannot be saved now (a link into a folder that is not there, a
    // folder that may not be written, a missing folder that no save can make: a link on its path leads nowhere),
    // so it is said at start rather than lost at quit. Nothing when it can.
    void checkSaveable (const juce::File& file);

    // Whether a save of `file` must not go ahead under `lock`: the lock cannot be had at all (a link, a folder or a
    // FIFO stands at the lock file's name, or it cannot be made), so another program's save could run at the same
    // time and one of them lose the other's keys. The reason is then noted as a failed write's (takeSaveFailures).
    // A file system that has no locks at all does not stop a save: nothing could ever be saved there.
    bool refusedForItsLock (const juce::File& file, const platform::ReplacedFileLock& lock);

    // Where a standalone program keeps its settings: ~/.config/<applicationName>.settings, saved 3 s after a change.
    juce::PropertiesFile::Options standaloneOptions (const juce::String& applicationName);

    // A program's settings for JUCE's standalone holder: a PropertiesFile (made with no file, so JUCE never reads or
    // writes one) filled from readSettings. A change is saved after the options' millisecondsBeforeSaving (at once
    // for 0, never by itself below 0), as JUCE's own does; what is still pending is saved when it goes. Message
    // thread only.
    //
    // Two programs may share the file (two windows on one home, two homes linking one file). A save changes it
    // under the lock every program takes for that file (lockFileFor, where the kernel resolves the file) and
    // decides on what the file holds then: only the values this program changed since it last read or wrote them
    // are written (with the keys saved together with them), every other value stays as the file holds it, so a
    // program that changed nothing writes nothing over another's work. A value both changed (the file's differs
    // from what this one last read or wrote) is a conflict: with `onConflict` set, it is not replaced but handed to
    // it, once, until resolveConflict answers; without, or for a key it is not asked about, this program's value
    // is written.
    class SettingsFile final : public juce::PropertiesFile
    {
    public:
        SettingsFile (const juce::File& fileToUse, const Options& optionsToUse);
        explicit SettingsFile (const Options& optionsToUse) : SettingsFile (optionsToUse.getDefaultFile(), optionsToUse) {}
        ~SettingsFile() override;

        const juce::File& getSettingsFile() const noexcept { return settingsFile; }

        // Writes the values when they changed since they were read or last written. False when that failed, when
        // nothing may be saved this run, or when a conflict keeps a value from being written.
        bool saveIfChanged();

        // Called (message thread, never from the destructor) with the keys another program saved since this one
        // read or wrote them and this one changed too; they stay as the file holds them until resolveConflict.
        std::function<void (const juce::StringArray& keys)> onConflict;
        // The keys whose conflicts go to onConflict; for the others this program's value is written.
        juce::StringArray keysAskedAbout;

        // Answers the conflict: this program's values replace the file's (true), or the file's values as the last
        // save found them become this program's (false). Then saves.
        void resolveConflict (bool keepThisProgramsValues);
        // Leaves it unanswered for now: nothing is replaced, and the next save that meets it asks again.
        void postponeConflict() noexcept { conflictOpen = false; }
        bool hasOpenConflict() const noexcept { return conflictOpen; }

        // Saves as the destructor does (waiting as long for another program's lock, asking nothing), so that what a
        // conflict keeps from the file can be kept elsewhere before the program ends. A save never goes ahead
        // without the lock: where another program holds it past the wait (a save of its own on a slow disk), nothing
        // is written (another program's save would land over it), the failure is noted, and the values stay
        // unsaved (getUnsavedKeys) for the program to keep elsewhere; later closing saves of this run then give up
        // at once.
        bool saveBeforeClosing() { return save (true); }
        // Whether a closing save could not take the lock in time.
        bool wasLockedOut() const noexcept { return lockedOut; }
        // Set, such a closing save keeps the values this program changed in a file of their own beside the settings
        // (`<name> kept <date> <time>.settings`, in their format), and the next start of a program on this file
        // hands it out (takeKeptFiles): for a program whose settings are all its work (Pendrel's device setup and
        // window place). Vastrin keeps its window's state its own way (KeptWindowStates.h).
        bool keepsUnsavedValuesAside = false;
        // Why such a file could not be made ("the disk is full"): nothing of this program's changes is kept. Empty
        // while none failed.
        const juce::String& getKeepAsideFailure() const noexcept { return keepAsideFailure; }
        // The keys whose values this program changed and no save has written yet.
        juce::StringArray getUnsavedKeys();
        // The keys the last save met in conflict and left as the file holds them (none once answered).
        juce::StringArray getUnwrittenConflicts() const;
        // The file's value of such a key, as that save found it (what "keep the other's" would take).
        juce::String getConflictingValue (const juce::String& key) const;

        // Takes the values whose keys start with `keyPrefix` out of the file and this program's values, under the
        // file's lock, and returns those the file held: of programs claiming at once, each value goes to one.
        // Where the file system has no locks at all, they are taken out as a save there goes ahead: unlocked.
        // Where the file cannot be locked otherwise or read, the values this program read are returned and the
        // file keeps them (said again by a later claim); where it cannot be written, the file keeps them too.
        juce::StringPairArray claimValues (const juce::String& keyPrefix);

        // Keys that mean something only together, saved as one: when this program changed one of them, all of them
        // are written from its values (JUCE's window position, x and y; the holder's device setup and the input
        // mute chosen for that device). A conflict on one of them holds all of them.
        std::vector<juce::StringArray> keysSavedTogether { { "windowX", "windowY" }, { "audioSetup", "shouldMuteInput" } };

        // The file under whose lock every program changes `settingsFile`: a hidden file beside the file a save
        // replaces (a link followed as the kernel follows it), never removed. Empty when the path cannot be resolved.
        static juce::File lockFileFor (const juce::File& settingsFile);

    protected:
        void propertyChanged() override;

    private:
        struct SaveTimer final : juce::Timer
        {
            explicit SaveTimer (SettingsFile& owner) : settings (owner) {}
            void timerCallback() override { settings.saveIfChanged(); }
            SettingsFile& settings;
        };

        bool save (bool closing);
        void keepUnsavedValuesAside();
        std::unique_ptr<platform::ReplacedFileLock> takeLock (int waitMs) const;

        const juce::File settingsFile;
        const int millisecondsBeforeSaving;
        const bool ignoreCaseOfKeys;
        bool saveable = true;
        juce::StringPairArray lastSeen;      // each value as this program last read or wrote it
        juce::StringPairArray conflicting;   // the file's values of the keys in conflict, as the last save found them
        bool conflictOpen = false;
        bool replacingConflicts = false;
        bool lockedOut = false;
        juce::String keepAsideFailure;
        SaveTimer saveTimer { *this };

        JUCE_DECLARE_WEAK_REFERENCEABLE (SettingsFile)
        JUCE_DECLARE_NON_COPYABLE (SettingsFile)
    };

    struct Refused
    {
        juce::File file;
        juce::File backup;   // empty when the file could not be moved and stays unread
    };

    // The files refused since the last call, each handed out once.
    std::vector<Refused> takeRefusedFiles();

    struct Kept
    {
        juce::File file;          // the settings file a program's last values could not be saved to
        juce::File kept;          // where they are kept instead; empty where they could not be kept
        juce::String lostReason;  // why not, then
        std::function<void()> said;   // called once its box was read: its note is then removed
    };

    // The values kept (or lost) at an earlier end (SettingsFile::keepsUnsavedValuesAside) beside the settings files
    // opened this run, looked for once, by the window that says them: a program without one leaves the notes for a
    // later start, and so does one that ends before the user read its box. A note whose kept file lies beside the
    // settings under another home's path (a copied home) still finds it. What a message box says of each.
    std::vector<Kept> takeKeptFiles();
    juce::String describeKept (const Kept&);

    // What a quit says, while its window is there, when what it changed could not be kept aside either.
    juce::String describeNotKept (const juce::File& file, const juce::String& reason);

    struct SaveFailure
    {
        juce::File file;
        juce::String reason;   // a short phrase: "the disk is full"
    };

    // Notes, as a failed write does, that `file` could not be saved now for `reason`; said once until a write of
    // that file succeeds again.
    void noteSaveFailure (const juce::File& file, const juce::String& reason);

    // Settings files that could not be written since the last call, each handed out once per run of failures.
    std::vector<SaveFailure> takeSaveFailures();

    // The failure as a message box says it (the capture application).
    juce::String describeSaveFailure (const SaveFailure&);
}
