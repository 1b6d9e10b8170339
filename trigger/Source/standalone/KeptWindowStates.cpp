#include "standalone/KeptWindowStates.h"

#include "platform/DurableFile.h"

namespace keptwindowstates
{
    namespace
    {
        // One note per kept file, so two windows ending at once each add their own rather than replacing the other's.
        const juce::String notePrefix = "keptWindowState:";
        constexpr int maxNamesTried = 100;
    }

    const char* const title = "Another Vastrin window's work kept";

    juce::File keepAside (juce::PropertySet& settings, const juce::File& settingsFile, const juce::String& state)
    {
        juce::MemoryBlock bytes;

        if (! bytes.fromBase64Encoding (state) || bytes.isEmpty())
            return {};

        const auto stem = settingsFile.getFileNameWithoutExtension() + " window state kept "
                        + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");

        // A name taken (another window kept its own in the same second) is never replaced: the next is tried.
        for (int attempt = 1; attempt <= maxNamesTried; ++attempt)
        {
            const auto file = settingsFile.getSiblingFile (stem + (attempt > 1 ? " (" + juce::String (attempt) + ")" : juce::String())
                                                           + ".state");

            if (platform::createFileDurably (file, bytes))
            {
                settings.setValue (notePrefix + file.getFileName(), file.getFullPathName());
                return file;
            }

            if (! file.exists() && ! file.isSymbolicLink())
                return {};
        }

        return {};
    }

    juce::Array<juce::File> takeNotes (juce::PropertySet& settings)
    {
        juce::Array<juce::File> kept;
        juce::StringArray notes;

        for (const auto& key : settings.getAllProperties().getAllKeys())
            if (key.startsWith (notePrefix))
                notes.add (key);

        for (const auto& key : notes)
        {
            const auto path = settings.getValue (key);

            if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
                kept.add (juce::File (path));

            settings.removeValue (key);
        }

        return kept;
    }

    juce::String describe (const juce::Array<juce::File>& kept)
    {
        juce::StringArray paths;

        for (const auto& file : kept)
            paths.add (file.getFullPathName());

        return "Vastrin was ended (a log-out, SIGTERM or Ctrl-C) while two windows had changed the kit, knobs and names, with "
               "no one to ask which to keep. This window opened with one of them; the other window's "
             + juce::String (kept.size() == 1 ? "is" : "are") + " kept in:\n" + paths.joinIntoString ("\n")
             + "\n\nOptions > Load a saved state... loads it.";
    }
}
