#include "KitSwapPlaces.h"

#include "platform/DurableFile.h"

#include <openssl/evp.h>

#include <sys/stat.h>

namespace KitSwap::detail
{
    // OpenSSL's SHA-256 uses the processor's SHA instructions: hashing a whole kit costs a fraction of
    // writing it (JUCE's own SHA256 took longer than the export's file writing).
    juce::String sha256Of (const void* data, size_t size)
    {
        unsigned char digest[EVP_MAX_MD_SIZE] {};
        unsigned int length = 0;

        if (EVP_Digest (data, size, digest, &length, EVP_sha256(), nullptr) != 1)
            return {};

        return juce::String::toHexString (digest, (int) length, 0);
    }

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
        const auto entry = slot.entry (name);

        if (entry.kind != Kind::file || entry.size != size)
            return false;

        bool same = false;

        slot.readFile (name, [&] (int fd)
        {
            struct stat info {};

            if (::fstat (fd, &info) != 0 || (juce::int64) info.st_size != size)
                return;

            juce::MemoryBlock bytes;

            if (! platform::readWholeFile (fd, (size_t) size, bytes))
                return;

            same = sha256Of (bytes.getData(), bytes.getSize()) == sha256;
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
