#include "KitSwapPlaces.h"

#include "KitSwapContent.h"

#include <sys/stat.h>
#include <unistd.h>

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

    juce::String contentHash (const FolderHandle& slot, const juce::String& name, juce::int64 size)
    {
        if (size < 0 || size > maxKitFileBytes)
            return {};

        const auto entry = slot.entry (name);

        if (entry.kind != Kind::file || entry.size != size)
            return {};

        juce::String hash;

        slot.readFile (name, [&] (int fd)
        {
            struct stat info {};

            if (::fstat (fd, &info) != 0 || (juce::int64) info.st_size != size)
                return;

            // An export writes every byte: a hole is none of its files, decided without reading what the size
            // claims (a file system that keeps no holes answers with the end of the file).
            if (const auto hole = ::lseek (fd, 0, SEEK_HOLE); hole >= 0 && (juce::int64) hole < size)
                return;

            if (auto& observer = contentReadObserver())
                observer (name);

            hash = sha256OfFile (fd, size);
        });

        return hash;
    }

    bool Places::holdsContentOf (Root root, const NewFile& file) const
    {
        // A size no export writes, or an entry without a hash (an export where none could be computed), is none
        // this export can tell: never read.
        if (file.size < 0 || file.size > maxKitFileBytes || file.sha256.length() != sha256HexLength)
            return false;

        const auto slot = slotIn (root, file.file.folderName);
        const auto entry = slot.entry (file.file.fileName);

        if (entry.kind != Kind::file || entry.size != file.size)
            return false;

        const auto key = hashKey (root, file.file);
        auto known = hashes.find (key);

        if (known == hashes.end() || known->second.first != file.size)
            known = hashes.insert_or_assign (key, std::pair { file.size, contentHash (slot, file.file.fileName, file.size) }).first;

        return known->second.second == file.sha256;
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
