#pragma once

#include "KitSwapPlaces.h"

#include <optional>
#include <unordered_map>

// Which file of a journal's kit lies where, by the rules of the version that wrote the journal: what the moves and
// the recovery's decisions both ask, and nothing that decides.
namespace KitSwap::detail
{
    struct Kit
    {
        Kit (Places& p, const Journal& j)
            : places (p), journal (j)
        {
        }

        using KeyIndex = std::unordered_map<juce::String, size_t, NameHash>;

        // Each file's place in the journal by its name, made when first asked for: a decision that a new file
        // settles never needs the index of a hundred thousand old ones.
        const KeyIndex& newByKey() const { return indexOf (newKeys, journal.newKit, [] (const NewFile& f) -> const KitFile& { return f.file; }); }
        const KeyIndex& oldByKey() const { return indexOf (oldKeys, journal.oldKit, [] (const KitFile& f) -> const KitFile& { return f; }); }

        bool isStaged (size_t i) const { return places.holdsFile (Root::staging, journal.newKit[i].file); }

        bool anyStaged() const;

        // Whether the export folder holds the new file `i` (not staged any more): by what it holds; for an
        // earlier version's journal by its inode, or by where the files lie.
        bool isNewInFolder (size_t i) const;

        // Whether a new file of the slot folder `name` lies staged, whole: what a replacement that made the
        // folder holds once it has moved its new files back. A journal made by hand names no such file.
        bool holdsStagedNewFileOf (const juce::String& name) const;

        // The old file that the export folder holds, in place, at the name of `file`: the same entry, whichever
        // spelling the folder lists it under (asked of the file system).
        std::optional<size_t> oldInFolderAt (const KitFile& file) const;

        // The new file, no longer staged, that the export folder holds at the name of `file`, the same way.
        std::optional<size_t> newInFolderAt (const KitFile& file) const;

        Places& places;
        const Journal& journal;

        // The journal was written by this very export a moment ago (its replacement, not a recovery): what it says
        // of the old files was read from them under the folder's lock.
        bool live = false;

    private:
        mutable std::optional<KeyIndex> newKeys, oldKeys;

        template <typename Entry, typename FileOf>
        const KeyIndex& indexOf (std::optional<KeyIndex>& index, const std::vector<Entry>& entries, FileOf fileOf) const
        {
            if (! index.has_value())
            {
                index.emplace();
                index->reserve (entries.size());

                for (size_t i = 0; i < entries.size(); ++i)
                    index->emplace (keyOf (fileOf (entries[i])), i);
            }

            return *index;
        }
    };
}
