#include "KitSwapPlaces.h"

#include "KitSwapContent.h"

#include <cerrno>

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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

    bool sharesBlocks (int fd)
    {
        // A few extents at a time, never more than a file an export writes can hold at one block each.
        constexpr juce::uint32 extentsPerCall = 64;
        constexpr int maxCalls = 4096;
        std::vector<char> buffer (sizeof (fiemap) + extentsPerCall * sizeof (fiemap_extent));
        juce::uint64 start = 0;

        for (int call = 0; call < maxCalls; ++call)
        {
            std::fill (buffer.begin(), buffer.end(), 0);
            auto* map = reinterpret_cast<fiemap*> (buffer.data());
            map->fm_start = start;
            map->fm_length = FIEMAP_MAX_OFFSET - start;
            map->fm_extent_count = extentsPerCall;

            // A file system without FIEMAP (tmpfs, FUSE) shares no blocks it would say.
            if (::ioctl (fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
                return false;

            for (juce::uint32 i = 0; i < map->fm_mapped_extents; ++i)
            {
                const auto& extent = map->fm_extents[i];

                if ((extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0)
                    return true;

                if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0)
                    return false;

                start = extent.fe_logical + extent.fe_length;
            }
        }

        return true;   // more extents than an export's file has: none of its
    }

    Hashed contentHash (const FolderHandle& slot, const juce::String& name, juce::int64 size)
    {
        Hashed result;

        if (size < 0 || size > maxKitFileBytes)
            return result;

        const auto entry = slot.entry (name);

        if (entry.kind != Kind::file || entry.size != size)
            return result;

        slot.readFile (name, [&] (int fd)
        {
            struct stat info {};

            if (::fstat (fd, &info) != 0 || (juce::int64) info.st_size != size)
                return;

            // An export writes every byte into blocks of the file's own: a file with holes, or one whose blocks are
            // shared with another (a reflinked copy), is none it wrote as it is. Decided without reading what the
            // size claims (a file system that keeps no holes answers with the end of the file), so that nothing
            // planted that costs no disk holds the window.
            const auto hole = ::lseek (fd, 0, SEEK_HOLE);

            if ((hole >= 0 && (juce::int64) hole < size) || sharesBlocks (fd))
            {
                result.unread = true;
                return;
            }

            if (auto& observer = contentReadObserver())
                observer (name + " #" + juce::String ((juce::uint64) info.st_ino));

            result.sha256 = sha256OfFile (fd, size);
        });

        return result;
    }

    bool Places::holdsContentOf (Root root, const NewFile& file) const
    {
        return holdsContent (root, file.file, { file.size, file.sha256 });
    }

    bool Places::holdsContent (Root root, const KitFile& file, const Journal::Content& content) const
    {
        // A size no export writes, or an entry without a hash (an export where none could be computed), is none
        // this export can tell: never read.
        if (! content.isKnown() || kindIn (root, file) != Kind::file || slotIn (root, file.folderName).entry (file.fileName).size != content.size)
            return false;

        const auto known = contentOf (root, file);
        return known.size == content.size && known.sha256 == content.sha256;
    }

    Journal::Content Places::contentOf (Root root, const KitFile& file) const
    {
        if (kindIn (root, file) != Kind::file)
            return {};

        const auto& slot = slotIn (root, file.folderName);
        const auto size = slot.entry (file.fileName).size;
        const auto key = hashKey (root, file);
        auto known = hashes.find (key);

        if (known == hashes.end() || known->second.first != size)
        {
            const auto hashed = contentHash (slot, file.fileName, size);
            known = hashes.insert_or_assign (key, std::pair { size, hashed.sha256 }).first;

            if (hashed.unread)
                unread.insert (key);
            else
                unread.erase (key);
        }

        return { size, known->second.second };
    }

    Kind Places::kindIn (Root root, const KitFile& file) const
    {
        const auto& slot = slotIn (root, file.folderName);
        const auto kind = slot.entry (file.fileName).kind;

        if (kind == Kind::absent || listingOf (root, file.folderName).count (file.fileName) != 0)
            return kind;

        // Not listed under this name: first asked of the file system itself, past what its cache still holds of an
        // entry the swap just moved away under another spelling (FUSE keeps one a second).
        if (! slot.isThereNow (file.fileName))
            return Kind::absent;

        // Listed under another spelling, or like nothing listed (come in since the folder was read): in the way.
        return slot.spellingOf (file.fileName, listingOf (root, file.folderName), answersOf (root, file.folderName)).answer
                   == FolderHandle::Spelling::Answer::absent
                 ? Kind::absent
                 : Kind::other;
    }

    const std::unordered_set<juce::String>& Places::listingOf (Root root, const juce::String& folderName) const
    {
        const auto key = listingKey (root, folderName);

        if (const auto known = listings.find (key); known != listings.end())
            return known->second;

        const auto names = (folderName.isEmpty() ? handleOf (root) : slotIn (root, folderName)).names();
        return listings.emplace (key, std::unordered_set<juce::String> (names.begin(), names.end())).first->second;
    }

    const FolderHandle& Places::slotIn (Root root, const juce::String& name) const
    {
        const auto key = listingKey (root, name);

        if (const auto known = slots.find (key); known != slots.end())
            return *known->second;

        auto slot = std::make_unique<FolderHandle> (root == Root::folder ? folder.handle.openFolderOrLink (name) : handleOf (root).openFolder (name));
        return *slots.emplace (key, std::move (slot)).first->second;
    }

    void Places::retireSlots (Root root) const
    {
        const auto prefix = listingKey (root, {});

        for (auto it = slots.begin(); it != slots.end();)
        {
            if (it->first.startsWith (prefix))
            {
                retiredSlots.push_back (std::move (it->second));
                it = slots.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    platform::SpellingAnswers& Places::answersOf (Root root, const juce::String& folderName) const
    {
        return answers[listingKey (root, folderName)];
    }

    void Places::forget (Root root) const
    {
        const auto prefix = listingKey (root, {});

        for (auto it = listings.begin(); it != listings.end();)
            it = it->first.startsWith (prefix) ? listings.erase (it) : std::next (it);

        for (auto it = answers.begin(); it != answers.end();)
            it = it->first.startsWith (prefix) ? answers.erase (it) : std::next (it);

        retireSlots (root);
    }

    void Places::changed (Root root, const juce::String& folderName, const juce::String& gone, const juce::String& added) const
    {
        const auto key = listingKey (root, folderName), prefix = listingKey (root, {});

        // A slot folder made or removed: a name opened before may lead to another folder now.
        if (folderName.isEmpty())
            retireSlots (root);

        for (auto it = listings.begin(); it != listings.end();)
        {
            if (it->first == key)
            {
                if (gone.isNotEmpty())
                    it->second.erase (gone);

                if (added.isNotEmpty())
                    it->second.insert (added);

                ++it;
            }
            else if (it->first.startsWith (prefix) && (folderName.isNotEmpty() ? it->first != prefix : it->first.substring (prefix.length()) == gone))
            {
                it = listings.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    std::optional<KitFile> Places::listedAs (Root root, const KitFile& file) const
    {
        using Answer = FolderHandle::Spelling::Answer;
        const auto folderSpelling = handleOf (root).spellingOf (file.folderName, listingOf (root, {}), answersOf (root, {}));

        if (folderSpelling.answer == Answer::absent || folderSpelling.answer == Answer::unknown)
        {
            metUntoldSpelling = metUntoldSpelling || folderSpelling.answer == Answer::unknown;
            return {};
        }

        const auto& slot = slotIn (root, file.folderName);
        const auto fileSpelling = slot.spellingOf (file.fileName, listingOf (root, file.folderName), answersOf (root, file.folderName));

        if (fileSpelling.answer == Answer::absent || fileSpelling.answer == Answer::unknown)
        {
            metUntoldSpelling = metUntoldSpelling || fileSpelling.answer == Answer::unknown;
            return {};
        }

        return KitFile { folderSpelling.answer == Answer::asListed ? file.folderName : folderSpelling.listed,
                         fileSpelling.answer == Answer::asListed ? file.fileName : fileSpelling.listed };
    }

    bool Places::isFolderListedAs (Root root, const juce::String& name, const juce::String& listedName) const
    {
        if (name == listedName)
            return true;

        const auto spelling = handleOf (root).spellingOf (name, listingOf (root, {}), answersOf (root, {}));
        return spelling.answer == FolderHandle::Spelling::Answer::otherSpelling && spelling.listed == listedName;
    }

    bool writeJournal (Places& places, const Journal& journal)
    {
        errno = 0;   // what a failure below leaves in it is the system's reason, for the export to say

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
            return places.noteFailure();

        places.staging.sync();
        reportStep ("write", relativePath (Root::staging, journalName));
        return true;
    }

    bool readJournal (const Places& places, const IsOwnBase& isOwnBase, Journal& journal)
    {
        bool read = false;
        places.staging.readFile (journalName, [&] (int fd) { read = readJournal (fd, isOwnBase, journal); });
        return read;
    }
}
