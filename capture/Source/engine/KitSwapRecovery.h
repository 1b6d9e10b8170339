#pragma once

#include "KitSwapPlaces.h"

#include <optional>
#include <unordered_map>

// The recovery's decisions: which file of a journal's kit lies where, and whether that is a point the replacement
// can have reached, so that it is finished, undone or set aside.
namespace KitSwap::detail
{
    // Which file of a journal's kit lies where, by the rules of the version that wrote the journal.
    struct Kit
    {
        Kit (Places& p, const Journal& j)
            : places (p), journal (j), ignoreCase (p.folder.namesIgnoreCase)
        {
        }

        using KeyIndex = std::unordered_map<juce::String, size_t, NameHash>;

        // Each file's place in the journal by its name, made when first asked for: a decision that a new file
        // settles never needs the index of a hundred thousand old ones.
        const KeyIndex& newByKey() const { return indexOf (newKeys, journal.newKit, [] (const NewFile& f) -> const KitFile& { return f.file; }); }
        const KeyIndex& oldByKey() const { return indexOf (oldKeys, journal.oldKit, [] (const KitFile& f) -> const KitFile& { return f; }); }

        bool isStaged (size_t i) const { return places.holdsFile (Root::staging, journal.newKit[i].file); }

        bool anyStaged() const
        {
            for (size_t i = 0; i < journal.newKit.size(); ++i)
                if (isStaged (i))
                    return true;

            return false;
        }

        // Whether the export folder holds the new file `i` (not staged any more): by what it holds; for an
        // earlier version's journal by its inode, or by where the files lie.
        bool isNewInFolder (size_t i) const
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
            const auto old = oldByKey().find (keyOf (file.file, ignoreCase));
            return places.holdsFile (Root::folder, file.file) && ! isStaged (i)
                && (old == oldByKey().end() || places.holdsFile (Root::aside, journal.oldKit[old->second]) || ! anyStaged());
        }

        // Whether every file lies where some point of the journal's replacement put it: each new file staged
        // (whole) or in the folder, each old one in the folder or aside (or removed once every new file is in),
        // and nothing else of their names in the way.
        bool isWhereItSays() const
        {
            if (journal.phase == backPhase)
                return canGoBack();

            const auto staged = anyStaged();

            for (size_t i = 0; i < journal.newKit.size(); ++i)
            {
                const auto& file = journal.newKit[i];

                if (isStaged (i))
                {
                    // (before the old files' index is made: a changed staged file decides alone)
                    if (journal.form == Journal::Form::content && ! places.holdsContentOf (Root::staging, file))
                        return false;

                    // The folder holds the old file of its name or nothing there.
                    const auto old = oldByKey().find (keyOf (file.file, ignoreCase));
                    const auto hasOld = old != oldByKey().end();
                    const auto inFolder = places.kindIn (Root::folder, file.file);
                    const auto oldAside = hasOld && places.kindIn (Root::aside, journal.oldKit[old->second]) != Kind::absent;

                    if (inFolder != Kind::absent && ! (hasOld && inFolder == Kind::file && ! oldAside))
                        return false;
                }
                else if (! isNewInFolder (i))
                {
                    return false;
                }
            }

            for (size_t i = 0; i < journal.oldKit.size(); ++i)
            {
                const auto& file = journal.oldKit[i];
                const auto isNew = newByKey().find (keyOf (file, ignoreCase));
                const auto newIsIn = isNew != newByKey().end() && ! isStaged (isNew->second);
                const auto inFolder = places.kindIn (Root::folder, file);
                const auto aside = places.kindIn (Root::aside, file);

                if (aside != Kind::absent && aside != Kind::file)
                    return false;

                if (newIsIn)
                    continue;   // the folder holds the new file; the old one is aside or removed

                const auto inPlace = inFolder == Kind::file, isAside = aside == Kind::file;

                if (inPlace == isAside && (inPlace || inFolder != Kind::absent || staged))
                    return false;
            }

            return true;
        }

        // Undoing: new files move back before old ones and the staged ones are then removed, so a new file may
        // be gone. Each old file aside must find its name free, or held by a new file that moves back; a file of
        // a new name left in the folder is that new file or the old one that never went aside.
        bool canGoBack() const
        {
            for (size_t i = 0; i < journal.newKit.size(); ++i)
            {
                const auto& file = journal.newKit[i].file;

                if (isStaged (i) || places.kindIn (Root::folder, file) == Kind::absent || isNewInFolder (i))
                    continue;

                const auto old = oldByKey().find (keyOf (file, ignoreCase));

                if (old == oldByKey().end() || ! places.holdsFile (Root::folder, file)
                    || places.kindIn (Root::aside, journal.oldKit[old->second]) != Kind::absent)
                    return false;
            }

            for (const auto& old : journal.oldKit)
            {
                const auto aside = places.kindIn (Root::aside, old);

                if (aside == Kind::absent)
                    continue;

                if (aside != Kind::file)
                    return false;

                const auto isNew = newByKey().find (keyOf (old, ignoreCase));
                const auto takenByNew = isNew != newByKey().end() && ! isStaged (isNew->second) && isNewInFolder (isNew->second);

                if (places.kindIn (Root::folder, old) != Kind::absent && ! takenByNew)
                    return false;
            }

            return true;
        }

        // Whether a new file of the slot folder `name` lies staged, whole: what a replacement that made the
        // folder holds once it has moved its new files back. A journal made by hand names no such file.
        bool holdsStagedNewFileOf (const juce::String& name) const
        {
            for (size_t i = 0; i < journal.newKit.size(); ++i)
            {
                const auto& file = journal.newKit[i];

                if (folded (file.file.folderName, ignoreCase) == folded (name, ignoreCase) && isStaged (i)
                    && (journal.form != Journal::Form::content || places.holdsContentOf (Root::staging, file)))
                    return true;
            }

            return false;
        }

        Places& places;
        const Journal& journal;
        const bool ignoreCase;
        mutable std::optional<KeyIndex> newKeys, oldKeys;

        template <typename Entry, typename FileOf>
        const KeyIndex& indexOf (std::optional<KeyIndex>& index, const std::vector<Entry>& entries, FileOf fileOf) const
        {
            if (! index.has_value())
            {
                index.emplace();
                index->reserve (entries.size());

                for (size_t i = 0; i < entries.size(); ++i)
                    index->emplace (keyOf (fileOf (entries[i]), ignoreCase), i);
            }

            return *index;
        }
    };
}
