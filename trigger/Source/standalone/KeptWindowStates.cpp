/*
 * Keeps a window's base64 plug-in state in a new file beside the settings and leaves notes that
 * the next start reads back. keepAside decodes the state and writes it durably under a timestamped
 * name, trying numbered names while one is taken, then notes the file; any failure notes a loss
 * and its reason instead. findNotes first moves notes still held in the settings into note files.
 * It then gathers the four kinds by prefix and turns kept notes into files that still exist. The
 * describe functions build the texts shown for those notes.
 */
#include "standalone/KeptWindowStates.h"

#include "SettingsNotes.h"
#include "platform/DurableFile.h"

#include <cerrno>
#include <unistd.h>

namespace keptwindowstates
{
    namespace
    {
        // One note per kept file, so two windows ending at once each add their own rather than replacing the other's;
        // a loss is noted under the time and the process, for the same reason. Both start with `notesPrefix`.
        const juce::String notesPrefix = "keptWindowState";
        // No prefix starts another, as each colon follows its word directly: "keptWindowState:"
        // does not match "keptWindowStateUnsaved:", so each kind's notes are found apart, while
        // notesPrefix alone matches all four.
        const juce::String keptPrefix = notesPrefix + ":";
        const juce::String unsavedPrefix = notesPrefix + "Unsaved:";
        const juce::String lostPrefix = notesPrefix + "Lost:";
        const juce::String unsavedLostPrefix = notesPrefix + "UnsavedLost:";
        // Ends with a space because the describe texts add their next sentence straight after it;
        // endedWithTwoChanged ends with "; " for the same reason.
        const char* const quitUnderTheLock =
            "A Vastrin window quit while another program kept the settings file locked longer than it could wait (a "
            "save on a slow disk), so its last changes to the kit, knobs and names could not be saved there. ";
        // Bounds the numbered names tried for one kept state: past the hundredth, a taken name
        // counts as a loss.
        constexpr int maxNamesTried = 100;

        // How kept states are named: `<settings name> window state kept <date> <time>.state`.
        juce::String keptNameStart (const juce::File& settingsFile)
        {
            // findNotes passes the same start to settingsnotes::keptFile, so the names written
            // here are the ones searched for.
            return settingsFile.getFileNameWithoutExtension() + " window state kept ";
        }

        const char* const endedWithTwoChanged =
            "Vastrin was ended (a log-out, SIGTERM or Ctrl-C) while two windows had changed the kit, knobs and names, "
            "with no one to ask which to keep. This window opened with one of them; ";
    }

    const char* const title = "Another Vastrin window's work kept";
    const char* const unsavedTitle = "A Vastrin window's unsaved work kept";
    const char* const unsavedLostTitle = "A Vastrin window's unsaved work lost";
    const char* const lostTitle = "Another Vastrin window's work lost";
    const char* const notKeptTitle = "This window's work could not be kept";

    Outcome keepAside (juce::PropertySet& settings, const juce::File& settingsFile, const juce::String& state, Cause cause)
    {
        // Hyphens, not colons, because the stamp goes into a file name and into note keys.
        const auto now = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
        // In a file of its own, which needs neither the settings' lock nor their save; else with the settings.
        const auto note = [&] (const juce::String& key, const juce::String& value)
        {
            // errno is restored around the note, so leaving one never changes the value a caller
            // reads after keepAside.
            const auto savedErrno = errno;

            if (! settingsnotes::leave (settingsFile, key, value))
                settings.setValue (key, value);

            errno = savedErrno;
        };
        const auto lose = [&] (const juce::String& why)
        {
            // Keyed by time and process id, so two processes that lose a state in the same second
            // leave two notes.
            note ((cause == Cause::lockHeld ? unsavedLostPrefix : lostPrefix) + now + " " + juce::String ((int) ::getpid()), why);
            return Outcome { {}, why };
        };

        juce::MemoryBlock bytes;

        // A state that is not valid base64, or that decodes to nothing, is noted as lost and no
        // file is made.
        if (! bytes.fromBase64Encoding (state) || bytes.isEmpty())
            return lose ("its state could not be read");

        const auto stem = keptNameStart (settingsFile) + now;

        // A name taken (another window kept its own in the same second) is never replaced: the next is tried.
        for (int attempt = 1; attempt <= maxNamesTried; ++attempt)
        {
            // The first try is `<stem>.state`; the third, for example, is `<stem> (3).state`.
            const auto file = settingsFile.getSiblingFile (stem + (attempt > 1 ? " (" + juce::String (attempt) + ")" : juce::String())
                                                           + ".state");

            if (platform::createFileDurably (file, bytes))
            {
                note ((cause == Cause::lockHeld ? unsavedPrefix : keptPrefix) + file.getFileName(), file.getFullPathName());
                return { file, {} };
            }

            // Only an existing name (EEXIST) moves on to the next; any other failure ends the
            // tries as a loss, with that errno's description as the reason.
            if (errno != EEXIST)
                return lose (platform::describeReplaceFailure (errno));
        }

        return lose ("every name for it beside the settings was taken");
    }

    Notes findNotes (settingsfiles::SettingsFile& settings)
    {
        const auto& settingsFile = settings.getSettingsFile();

        // Into files of their own, where they are held and removed as every other note; one that cannot be made
        // there stays with the settings, for a later start.
        const auto inSettings = settings.claimValues (notesPrefix);

        // Each claimed note goes to a note file; one that cannot is set back into the settings, to
        // be moved at a later start.
        for (int i = 0; i < inSettings.size(); ++i)
            if (! settingsnotes::leave (settingsFile, inSettings.getAllKeys()[i], inSettings.getAllValues()[i]))
                settings.setValue (inSettings.getAllKeys()[i], inSettings.getAllValues()[i]);

        Notes notes;
        notes.keptNotes = settingsnotes::find (settingsFile, keptPrefix);
        notes.keptUnsavedNotes = settingsnotes::find (settingsFile, unsavedPrefix);
        notes.lostNotes = settingsnotes::find (settingsFile, lostPrefix);
        notes.lostUnsavedNotes = settingsnotes::find (settingsFile, unsavedLostPrefix);

        const auto keptFiles = [&settingsFile] (settingsnotes::Found& found)
        {
            juce::Array<juce::File> files;

            // Several notes naming the same kept file give it once; a note whose file is gone
            // gives none.
            for (const auto& path : found.getValues().getAllValues())
                if (const auto file = settingsnotes::keptFile (settingsFile, path, keptNameStart (settingsFile)); file != juce::File())
                    files.addIfNotAlreadyThere (file);

            // Nothing left to say of kept files that are gone.
            if (files.isEmpty())
                found.said();

            return files;
        };

        notes.kept = keptFiles (notes.keptNotes);
        notes.keptUnsaved = keptFiles (notes.keptUnsavedNotes);
        // Lost notes' values are their reasons, one per window, used as they are.
        notes.lost = notes.lostNotes.getValues().getAllValues();
        notes.lostUnsaved = notes.lostUnsavedNotes.getValues().getAllValues();
        return notes;
    }

    juce::String describe (const juce::Array<juce::File>& kept)
    {
        juce::StringArray paths;

        for (const auto& file : kept)
            paths.add (file.getFullPathName());

        // The verb follows the count: two kept files give "the other window's are kept in:" and
        // then both paths, one per line.
        return endedWithTwoChanged + juce::String ("the other window's ") + (kept.size() == 1 ? "is" : "are") + " kept in:\n"
             + paths.joinIntoString ("\n") + "\n\nOptions > Load a saved state... loads it.";
    }

    juce::String describeUnsaved (const juce::Array<juce::File>& kept)
    {
        juce::StringArray paths;

        for (const auto& file : kept)
            paths.add (file.getFullPathName());

        return quitUnderTheLock + juce::String (kept.size() == 1 ? "They are" : "Each window's are") + " kept in:\n"
             + paths.joinIntoString ("\n") + "\n\nOptions > Load a saved state... loads it.";
    }

    juce::String describeLost (const juce::StringArray& reasons)
    {
        auto distinct = reasons;
        // Repeated reasons are said once, while "is" or "are" still follows the number of windows:
        // two losses, both for a full disk, give "are lost" and a single reason.
        distinct.removeDuplicates (false);

        return endedWithTwoChanged + juce::String ("the other window's could not be kept beside the settings and ")
             + (reasons.size() == 1 ? "is" : "are") + " lost.\nReason: " + distinct.joinIntoString ("; ") + ".";
    }

    juce::String describeLostUnsaved (const juce::StringArray& reasons)
    {
        auto distinct = reasons;
        distinct.removeDuplicates (false);

        return quitUnderTheLock + juce::String ("They could not be kept beside the settings either and ")
             + (reasons.size() == 1 ? "are" : "each window's are") + " lost.\nReason: " + distinct.joinIntoString ("; ") + ".";
    }

    juce::String describeNotKept (const juce::File& settingsFile, const juce::String& reason)
    {
        // Names the settings file's folder, where the kept file would have gone, together with the
        // given reason.
        return "Vastrin is being ended while another window has saved its kit, knobs and names, and this window's "
               "changes to them could not be kept in a file of their own beside the settings:\n"
             + settingsFile.getParentDirectory().getFullPathName() + "\nReason: " + reason
             + ".\n\nThis window's changes are lost; the settings keep the other window's.";
    }
}
