#include "SettingsNotes.h"

#include "platform/FolderListing.h"
#include "SettingsFiles.h"
#include "XmlReader.h"
#include "platform/DurableFile.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace settingsnotes
{
    namespace
    {
        // The file a save replaces: its folder holds the notes, and its name names them.
        juce::File replacedFile (const juce::File& settingsFile)
        {
            const auto resolved = platform::resolveReplacedFile (settingsFile);
            return resolved != juce::File() ? resolved : settingsFile;
        }

        juce::String notePrefix (const juce::File& replaced)
        {
            return "." + replaced.getFileName() + ".note-";
        }

        // Exactly the names `leave` makes: the prefix, then digits and dashes.
        bool isNoteName (const juce::String& name, const juce::String& prefix)
        {
            if (! name.startsWith (prefix) || name.length() == prefix.length())
                return false;

            return name.substring (prefix.length()).containsOnly ("0123456789-");
        }
    }

    bool leave (const juce::File& settingsFile, const juce::String& key, const juce::String& value)
    {
        static std::atomic<int> counter { 0 };
        const auto replaced = replacedFile (settingsFile);
        const auto stem = notePrefix (replaced) + juce::String ((int) ::getpid()) + "-"
                        + juce::String (juce::Time::currentTimeMillis()) + "-";

        juce::StringPairArray values;
        values.set (key, value);
        const auto bytes = settingsfiles::formatSettings (values);

        // A name taken (by a run of the same process number before) is never replaced: the next is tried.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            if (platform::createFileDurably (replaced.getSiblingFile (stem + juce::String (counter++)), bytes))
                return true;

            if (errno != EEXIST)
                return false;
        }

        errno = EEXIST;
        return false;
    }

    juce::StringPairArray take (const juce::File& settingsFile, const juce::String& keyPrefix)
    {
        juce::StringPairArray taken;
        const auto replaced = replacedFile (settingsFile);
        const auto prefix = notePrefix (replaced);

        for (const auto& entry : FolderListing::listFolder (replaced.getParentDirectory()).entries)
        {
            if (! entry.isFile || ! isNoteName (entry.file.getFileName(), prefix))
                continue;

            const auto read = xmlreader::readFile (entry.file, settingsfiles::fileSchema());

            if (read.status != xmlreader::FileResult::Status::read)
                continue;

            juce::StringPairArray note;

            for (const auto* value : read.xml->getChildWithTagNameIterator ("VALUE"))
            {
                const auto key = value->getStringAttribute ("name");

                if (key.startsWith (keyPrefix) && value->getNumChildElements() == 0)
                    note.set (key, value->getStringAttribute ("val"));
            }

            // Said by the program whose removal the file system reports; another that read it too says nothing.
            if (note.size() > 0 && ::unlink (entry.file.getFullPathName().toRawUTF8()) == 0)
                taken.addArray (note);
        }

        return taken;
    }
}
