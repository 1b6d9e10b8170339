#include "KitSwapMoves.h"

#include "KitSwapKit.h"

namespace KitSwap::detail
{
    void clearStaging (Places& places, const juce::String& base, bool keepJournal)
    {
        if (! places.staging.isOpen())
            return;

        bool stagedFileLeft = false;

        for (const auto& slotName : places.staging.names())
        {
            if (! isSlotFolderName (slotName) || places.staging.entry (slotName).kind != Kind::folder)
                continue;

            const auto slot = places.staging.openFolder (slotName);

            for (const auto& name : slot.names())
                if (isKitFileName (name, slotName, base) && slot.entry (name).kind == Kind::file
                    && ! places.removeFile (Root::staging, { slotName, name }))
                    stagedFileLeft = true;

            places.removeEmptySlot (Root::staging, slotName);
        }

        // The journal goes only when no staged file is left: one that could not be removed stays known to the
        // next export, which removes it then.
        for (const auto* name : { journalDraftName, keepJournal || stagedFileLeft ? nullptr : journalName })
            if (name != nullptr && places.staging.entry (name).kind == Kind::file)
                places.removeFile (Root::staging, { {}, name });

        if (! keepJournal)
            places.removeEmptyHidden (Root::staging);
    }

    void removeAside (const Kit& kit)
    {
        auto& places = kit.places;
        const auto& oldKit = kit.journal.oldKit;

        // Only the replacement that set them aside knows them: a recovery keeps every one.
        if (kit.live)
            for (const auto& old : oldKit)
                if (places.holdsFile (Root::aside, old))
                    places.removeFile (Root::aside, old);

        places.removeEmptySlotsAndHidden (Root::aside);
    }

    bool rollForward (Kit& kit, bool allOrNothing, std::vector<bool>* landed)
    {
        auto& places = kit.places;
        const auto& journal = kit.journal;

        for (const auto& old : journal.oldKit)
        {
            // Aside already, gone, or something else of its name that is none of the kit's.
            if (places.kindIn (Root::aside, old) != Kind::absent || ! places.holdsFile (Root::folder, old))
                continue;

            // The new file of the same name that is no longer staged has moved in: it is not the old one.
            if (const auto isNew = kit.newInFolderAt (old); isNew.has_value() && kit.isNewInFolder (*isNew))
                continue;

            if (! places.moveFile (Root::folder, Root::aside, old))
                return false;
        }

        for (size_t i = 0; i < journal.newKit.size(); ++i)
        {
            const auto& file = journal.newKit[i].file;
            // A staged file that has gone is in only when the export folder holds that very file.
            const auto in = kit.isStaged (i) ? places.moveFile (Root::staging, Root::folder, file) : kit.isNewInFolder (i);

            if (landed != nullptr)
                (*landed)[i] = in;

            if (! in && allOrNothing)
                return false;
        }

        // The new files were flushed in the staging folder; the folders they now lie in, and the ones they and
        // the old files left, reach the disk before any old file is removed.
        const auto newFolders = folderNamesOf (filesOf (journal.newKit));
        const auto oldFolders = folderNamesOf (journal.oldKit);
        std::vector<std::pair<Root, juce::String>> touched;
        std::unordered_set<juce::String, NameHash> seen;

        const auto touch = [&] (Root root, const juce::String& name)
        {
            if (seen.insert (relativePath (root, name)).second)
                touched.emplace_back (root, name);
        };

        for (const auto& name : newFolders)
        {
            touch (Root::folder, name);
            touch (Root::staging, name);
        }

        for (const auto& name : oldFolders)
        {
            touch (Root::folder, name);
            touch (Root::aside, name);
        }

        touch (Root::aside, {});
        touch (Root::folder, {});

        for (const auto& [root, name] : touched)
            places.syncFolder (root, name);

        removeAside (kit);

        removeEmptyOldSlots (kit);
        return true;
    }

    void removeEmptyOldSlots (Kit& kit)
    {
        std::unordered_set<juce::String, NameHash> usedByNewKit;

        for (const auto& file : kit.journal.newKit)
            usedByNewKit.insert (file.file.folderName);

        // (a folder the new kit uses under another spelling holds its files: not empty, it stays)
        for (const auto& name : folderNamesOf (kit.journal.oldKit))
            if (usedByNewKit.count (name) == 0)
                kit.places.removeEmptySlot (Root::folder, name);
    }

    bool rollBack (Kit& kit)
    {
        auto& places = kit.places;
        const auto& journal = kit.journal;
        bool whole = true;

        for (size_t i = 0; i < journal.newKit.size(); ++i)
        {
            const auto& file = journal.newKit[i].file;

            // A new file moves in only once the old file of its name is aside, and the old one comes back only once
            // the new one is out: while that old file is not aside, the file at its name is the old one, whatever it
            // holds (a take exported again unchanged holds the same bytes).
            const auto old = kit.oldByKey().find (keyOf (file));

            if (old != kit.oldByKey().end() && places.kindIn (Root::aside, journal.oldKit[old->second]) == Kind::absent)
                continue;

            if (places.kindIn (Root::staging, file) == Kind::absent && kit.isNewInFolder (i)
                && ! places.moveFile (Root::folder, Root::staging, file))
                whole = false;
        }

        for (const auto& old : journal.oldKit)
            if (places.kindIn (Root::aside, old) != Kind::absent && ! places.moveFile (Root::aside, Root::folder, old))
                whole = false;

        for (const auto& name : journal.madeFolders)
            if (kit.holdsStagedNewFileOf (name))
                places.removeEmptySlot (Root::folder, name);

        for (const auto& name : folderNamesOf (journal.oldKit))
            places.syncFolder (Root::folder, name);

        if (whole)
            places.removeEmptySlotsAndHidden (Root::aside);   // only its emptied folders are left

        return whole;
    }
}
