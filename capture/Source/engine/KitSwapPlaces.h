#pragma once

#include "KitSwapJournal.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The places of a replacement: the export folder and its two hidden folders, each file of a kit under the same slot
// folder and name in each; every step on the disk is reported to the step observer.
namespace KitSwap::detail
{
    using platform::FolderHandle;
    using Kind = FolderHandle::Kind;

    // Folder names in the order of their first file, each once.
    inline juce::StringArray folderNamesOf (const std::vector<KitFile>& files)
    {
        juce::StringArray names;
        std::unordered_set<juce::String, NameHash> seen;

        for (const auto& file : files)
            if (seen.insert (file.folderName).second)
                names.add (file.folderName);

        return names;
    }

    inline std::vector<KitFile> filesOf (const std::vector<NewFile>& files)
    {
        std::vector<KitFile> result;
        result.reserve (files.size());

        for (const auto& file : files)
            result.push_back (file.file);

        return result;
    }

    // Where a file of a kit lies: the export folder or one of its hidden folders, under the same slot folder and
    // name in each.
    enum class Root { folder, staging, aside };

    const char* nameOf (Root root);

    // A path relative to the export folder, for the step observer and messages.
    juce::String relativePath (Root root, const juce::String& folderName = {}, const juce::String& fileName = {});

    juce::String fullPath (const Folder& folder, const juce::String& relative);

    void reportStep (const char* verb, const juce::String& path, const juce::String& to = {});

    // Whether the file open at `fd` shares blocks with another (FIEMAP says so; a reflinked copy on XFS or btrfs).
    bool sharesBlocks (int fd);

    struct Hashed
    {
        juce::String sha256;   // empty when not known
        bool unread = false;   // there, but not read: holes or shared blocks
    };

    // The SHA-256 of the regular file `name` in `slot` when it holds `size` bytes: hashed through a descriptor
    // opened without following a link or blocking, only at a size an export writes, and only when every byte it
    // claims is on the disk in blocks of its own (a file with holes or shared blocks is none an export wrote: it is
    // not read). A recovery asks it only for a new file of its journal, at that entry's size, once per place the file
    // lies in: it reads at most twice what the journal says the new kit holds, never more than the largest kit.
    Hashed contentHash (const FolderHandle& slot, const juce::String& name, juce::int64 size);

    // The export folder and its hidden folders, open while they are real folders.
    struct Places
    {
        explicit Places (const Folder& exportFolder)
            : folder (exportFolder),
              staging (exportFolder.handle.openFolder (stagingFolderName)),
              aside (exportFolder.handle.openFolder (asideFolderName))
        {
        }

        const FolderHandle& handleOf (Root root) const
        {
            return root == Root::staging ? staging : root == Root::aside ? aside : folder.handle;
        }

        // A slot folder, opened once while these places live (a descriptor kept, not a name looked up and opened
        // for every question). The user's own in the export folder may be a link; in a hidden folder it must be real.
        const FolderHandle& slotIn (Root root, const juce::String& name) const;

        // What lies there under exactly that name. An entry the folder lists under another spelling (a file
        // system that ignores case takes both for one) is `Kind::other`: in the way, and never this file.
        Kind kindIn (Root root, const KitFile& file) const;

        // The names of the entry that `file`'s names lead to in `root`, as the folders list them (the slot folder's
        // and the file's own spelling), asked of the file system; nothing when it leads nowhere or cannot be told.
        std::optional<KitFile> listedAs (Root root, const KitFile& file) const;

        // Whether the slot folder `name` in `root` is the folder listed as `listedName` there.
        bool isFolderListedAs (Root root, const juce::String& name, const juce::String& listedName) const;

        // The names a folder lists, read once and kept in step with the swap's own changes.
        const std::unordered_set<juce::String>& listingOf (Root root, const juce::String& folderName) const;

        // What the file system answered about spellings in a folder (one of `root`, or a slot folder in it), kept
        // for as long as these places live: one recovery, or one export's replacement.
        platform::SpellingAnswers& answersOf (Root root, const juce::String& folderName) const;

        // Forgets what was read of `root` (its hidden folder moved or made anew).
        void forget (Root root) const;

        // Set when a name led to an entry listed under another spelling that could not be told.
        mutable bool metUntoldSpelling = false;

        // Whether the file lying there was found but not read (holes or shared blocks).
        bool wasUnread (Root root, const KitFile& file) const { return unread.count (hashKey (root, file)) != 0; }

        bool metUnread() const { return ! unread.empty(); }

        bool holdsFile (Root root, const KitFile& file) const
        {
            return kindIn (root, file) == Kind::file;
        }

        // Whether the file lies there holding what its journal entry says. Each file is read once for all the
        // places it lies in during one recovery: its hash moves with it.
        bool holdsContentOf (Root root, const NewFile& file) const;

        // The same for a file known by `content`.
        bool holdsContent (Root root, const KitFile& file, const Journal::Content& content) const;

        // What the regular file lies there holding, read as `holdsContentOf` reads it: unknown for a file an export
        // does not read (holes, shared blocks, past the size an export writes).
        Journal::Content contentOf (Root root, const KitFile& file) const;

        // Set when a step was refused for room (ENOSPC, EDQUOT), as the file system said it at that step: a later
        // step that fails because of it (a move into the folder that could not be made) says something else.
        mutable bool metFullDisk = false;

        // Called right after a step failed, while errno still holds the system's reason.
        bool noteFailure() const
        {
            metFullDisk = metFullDisk || errno == ENOSPC || errno == EDQUOT;
            return false;
        }

        bool makeHidden (Root root)
        {
            auto& handle = root == Root::staging ? staging : aside;

            if (handle.isOpen())
                return true;

            if (folder.handle.entry (nameOf (root)).kind == Kind::absent)
            {
                if (! folder.handle.makeFolder (nameOf (root)))
                    return noteFailure();

                reportStep ("make", relativePath (root));
            }

            forget (root);
            handle = folder.handle.openFolder (nameOf (root));
            return handle.isOpen();
        }

        const FolderHandle& makeSlot (Root root, const juce::String& name)
        {
            if (root != Root::folder && ! makeHidden (root))
                return noFolder;

            if (handleOf (root).entry (name).kind == Kind::absent)
            {
                if (! handleOf (root).makeFolder (name))
                {
                    noteFailure();
                    return noFolder;
                }

                changed (root, {}, {}, name);
                reportStep ("make", relativePath (root, name));
            }

            return slotIn (root, name);
        }

        // A rename between two of the places, never over an existing entry.
        bool moveFile (Root from, Root to, const KitFile& file)
        {
            if (kindIn (to, file) != Kind::absent)
                return false;

            const auto& source = slotIn (from, file.folderName);
            const auto& destination = makeSlot (to, file.folderName);

            if (! destination.isOpen())
                return false;

            if (! source.move (file.fileName, destination, file.fileName))
                return noteFailure();

            changed (from, file.folderName, file.fileName, {});
            changed (to, file.folderName, {}, file.fileName);

            if (const auto known = hashes.find (hashKey (from, file)); known != hashes.end())
            {
                auto hash = std::move (known->second);
                hashes.erase (known);
                hashes[hashKey (to, file)] = std::move (hash);

                if (unread.erase (hashKey (from, file)) != 0)
                    unread.insert (hashKey (to, file));
            }

            reportStep ("move", relativePath (from, file.folderName, file.fileName), relativePath (to, file.folderName, file.fileName));
            return true;
        }

        // Removes a file from its slot folder, or with no folder name, from the place itself.
        bool removeFile (Root root, const KitFile& file) const
        {
            if (! (file.folderName.isEmpty() ? handleOf (root) : slotIn (root, file.folderName)).removeFile (file.fileName))
                return false;

            changed (root, file.folderName, file.fileName, {});
            hashes.erase (hashKey (root, file));
            unread.erase (hashKey (root, file));

            reportStep ("remove", relativePath (root, file.folderName, file.fileName));
            return true;
        }

        // Removes a slot folder only when it is empty.
        void removeEmptySlot (Root root, const juce::String& name) const
        {
            if (handleOf (root).removeFolder (name))
            {
                changed (root, {}, name, {});
                reportStep ("remove", relativePath (root, name));
            }
        }

        // Removes the real, empty slot folders of a hidden folder (what a failed removal left), then the
        // hidden folder itself when it is empty.
        void removeEmptySlotsAndHidden (Root root)
        {
            if (! handleOf (root).isOpen())
                return;

            for (const auto& name : handleOf (root).names())
                if (isSlotFolderName (name) && handleOf (root).entry (name).kind == Kind::folder)
                    removeEmptySlot (root, name);

            removeEmptyHidden (root);
        }

        // Removes a hidden folder only when it is empty.
        void removeEmptyHidden (Root root)
        {
            if (! folder.handle.removeFolder (nameOf (root)))
                return;

            (root == Root::staging ? staging : aside) = {};
            forget (root);
            reportStep ("remove", relativePath (root));
        }

        bool holdsHidden (Root root) const
        {
            return folder.handle.entry (nameOf (root)).kind != Kind::absent;
        }

        // Best effort: some file systems cannot flush a folder, and the files in it are flushed already.
        void syncFolder (Root root, const juce::String& name = {}) const
        {
            const auto& handle = name.isEmpty() ? handleOf (root) : slotIn (root, name);

            if (! handle.isOpen())
                return;

            handle.sync();
            reportStep ("sync", relativePath (root, name));
        }

        const Folder& folder;
        FolderHandle staging, aside;

    private:
        // What the files read so far hold (size and hash), by where they lie now under exactly that name: it
        // answers only for a name the folder lists so.
        mutable std::unordered_map<juce::String, std::pair<juce::int64, juce::String>, NameHash> hashes;
        mutable std::unordered_set<juce::String, NameHash> unread;

        juce::String hashKey (Root root, const KitFile& file) const
        {
            return relativePath (root, file.folderName, file.fileName);
        }

        mutable std::unordered_map<juce::String, std::unordered_set<juce::String>, NameHash> listings;
        mutable std::unordered_map<juce::String, platform::SpellingAnswers, NameHash> answers;

        // The slot folders opened so far, by `listingKey`; those a change may have made another folder are retired
        // (kept open while these places live, for whoever still holds one) and opened again when next asked for.
        mutable std::unordered_map<juce::String, std::unique_ptr<FolderHandle>, NameHash> slots;
        mutable std::vector<std::unique_ptr<FolderHandle>> retiredSlots;
        const FolderHandle noFolder;

        void retireSlots (Root root) const;

        static juce::String listingKey (Root root, const juce::String& folderName)
        {
            return juce::String ((int) root) + "/" + folderName;
        }

        // After a change made by the swap: `gone` left and `added` came into that folder's listing. A cached listing
        // of another slot folder name of the same place may be the same folder under another spelling: read again.
        void changed (Root root, const juce::String& folderName, const juce::String& gone, const juce::String& added) const;
    };

    // The journal is written whole beside itself, flushed and renamed over the old one, so it is always one
    // complete version; and only as text the next export reads back.
    bool writeJournal (Places& places, const Journal& journal);

    // The journal in the staging folder, when it is a regular file an export into this folder would have written.
    bool readJournal (const Places& places, const IsOwnBase& isOwnBase, Journal& journal);
}
