#include "KitSwapPlaces.h"

#include "KitSwapContent.h"

#include <sys/stat.h>

namespace KitSwap::detail
{
    const char* nameOf (Root root)
    {
        return root == Root::staging ? stagingFolderName : root == Root::aside ? asideFolderName : "";
    }

    // A path relative to the export folder, for the step observer and messages.
    juce::String relativePath (Root root, const juce::String& folderName, const juce::String& fileName)
    {
        juce::StringArray parts { nameOf (root), folderName, fileName };
        parts.removeEmptyStrings();
        return parts.isEmpty() ? juce::String (".") : parts.joinIntoString ("/");
    }

    juce::String fullPath (const Folder& folder, const juce::String& relative)
    {
        return folder.path.getFullPathName() + "/" + relative;
    }

    void reportStep (const char* verb, const juce::String& path, const juce::String& to)
    {
        auto& observer = stepObserver();

        if (! observer)
            return;

        auto text = juce::String (verb) + " " + path;

        if (to.isNotEmpty())
            text << " > " << to;

        observer (text);
    }

    // Whether the regular file `name` in `slot` holds `size` bytes with this SHA-256: read through a descriptor
    // opened without following a link or blocking, and only when its size matches.
    bool holdsContent (const FolderHandle& slot, const juce::String& name, juce::int64 size, const juce::String& sha256)
    {
        // A size no export writes, or an entry without a hash (an export where none could be computed), is none
        // this export can tell: never read.
        if (size < 0 || size > maxKitFileBytes || sha256.length() != sha256HexLength)
            return false;

        const auto entry = slot.entry (name);

        if (entry.kind != Kind::file || entry.size != size)
            return false;

        bool same = false;

        slot.readFile (name, [&] (int fd)
        {
            struct stat info {};

            if (::fstat (fd, &info) == 0 && (juce::int64) info.st_size == size)
                same = sha256OfFile (fd, size) == sha256;
        });

        return same;
    }

    bool writeJournal (Places& places, const Journal& journal)
    {
        if (! places.staging.isOpen())
            return false;

        const auto bytes = journalBytes (journal);

        if (bytes.isEmpty())
            return false;

        // A draft a kill left is removed by its name (whatever it is, nothing it points to), and the new one made
        // where nothing stands.
        if (places.staging.entry (journalDraftName).kind != Kind::absent)
            places.staging.removeFile (journalDraftName);

        if (! places.staging.createFile (journalDraftName, bytes) || ! places.staging.replace (journalDraftName, journalName))
            return false;

        places.staging.sync();
        reportStep ("write", relativePath (Root::staging, journalName));
        return true;
    }

    bool readJournal (const Places& places, const IsOwnBase& isOwnBase, Journal& journal)
    {
        bool read = false;
        places.staging.readFile (journalName, [&] (int fd) { read = readJournal (fd, places.folder.namesIgnoreCase, isOwnBase, journal); });
        return read;
    }
}
