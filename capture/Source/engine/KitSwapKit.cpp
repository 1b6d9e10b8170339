/*
 * Answers where each file of a journal's kit lies, for the moves and the recovery alike: whether a
 * new file is still staged or already in the export folder, and which old or new file the folder
 * holds at a given name. Every answer reads the folders through `places` and the journal, and
 * nothing here moves a file. The name indexes are built on first use and then shared by every
 * lookup.
 */
#include "KitSwapKit.h"

namespace KitSwap::detail
{
    bool Kit::anyStaged() const
    {
        for (size_t i = 0; i < journal.newKit.size(); ++i)
            if (isStaged (i))
                return true;

        return false;
    }

    bool Kit::isNewInFolder (size_t i) const
    {
        const auto& file = journal.newKit[i];

        switch (journal.form)
        {
            case Journal::Form::content:
                return places.holdsContentOf (Root::folder, file);

            case Journal::Form::inode:
            {
                const auto entry = places.slotIn (Root::folder, file.file.folderName).entry (file.file.fileName);
                return entry.kind == Kind::file && entry.inode == file.inode;
            }

            case Journal::Form::place:
                break;
        }

        // Moved in, and the old file of its name (if any) set aside or, once every new file is in, removed.
        const auto old = oldByKey().find (keyOf (file.file));
        // By place alone: a new file at its name counts as in only once it is not staged and its
        // old namesake is aside, or every new file has left staging.
        return places.holdsFile (Root::folder, file.file) && ! isStaged (i)
            && (old == oldByKey().end() || places.holdsFile (Root::aside, journal.oldKit[old->second]) || ! anyStaged());
    }

    bool Kit::holdsStagedNewFileOf (const juce::String& name) const
    {
        for (size_t i = 0; i < journal.newKit.size(); ++i)
        {
            const auto& file = journal.newKit[i];

            // For a content journal the staged copy must also still hold what the entry records;
            // the other forms take its presence alone.
            if (file.file.folderName == name && isStaged (i)
                && (journal.form != Journal::Form::content || places.holdsContentOf (Root::staging, file)))
                return true;
        }

        return false;
    }
}

namespace KitSwap::detail
{
    std::optional<size_t> Kit::oldInFolderAt (const KitFile& file) const
    {
        // The exact key is tried first; the folder's listed spelling is asked only when that finds
        // no old file.
        auto old = oldByKey().find (keyOf (file));

        // Another spelling: the old file of the name the folder lists it under.
        if (old == oldByKey().end() && places.kindIn (Root::folder, file) == Kind::other)
            if (const auto listed = places.listedAs (Root::folder, file))
                old = oldByKey().find (keyOf (*listed));

        // A match counts only while that old file still lies in the export folder as a file.
        if (old == oldByKey().end() || places.kindIn (Root::folder, journal.oldKit[old->second]) != Kind::file)
            return {};

        return old->second;
    }

    std::optional<size_t> Kit::newInFolderAt (const KitFile& file) const
    {
        if (const auto isNew = newByKey().find (keyOf (file)); isNew != newByKey().end())
            return isStaged (isNew->second) ? std::optional<size_t>() : isNew->second;

        if (places.kindIn (Root::folder, file) != Kind::other)
            return {};

        const auto listed = places.listedAs (Root::folder, file);

        if (! listed.has_value())
            return {};

        // A new file lies in the folder under its own file name: the one of that name in the same slot folder.
        for (size_t i = 0; i < journal.newKit.size(); ++i)
        {
            const auto& candidate = journal.newKit[i].file;

            if (candidate.fileName == listed->fileName && ! isStaged (i)
                && places.isFolderListedAs (Root::folder, candidate.folderName, listed->folderName))
                return i;
        }

        return {};
    }
}
