#include "KitSwapRecovery.h"

#include "KitSwapMoves.h"

namespace KitSwap
{
    namespace detail
    {
        namespace
        {
            // The names of the two hidden folders inside a leftovers folder.
            constexpr const char* leftoversStagedName = "staged";
            constexpr const char* leftoversAsideName = "replaced";

            // A name for a new leftovers folder, free in the export folder now.
            juce::String freeLeftoversName (const Folder& folder)
            {
                const auto stem = leftoversFolderPrefix + juce::Time::getCurrentTime().formatted ("%Y-%m-%d-%H%M%S");

                for (int n = 1;; ++n)
                {
                    const auto name = n == 1 ? stem : stem + "-" + juce::String (n);

                    if (folder.handle.entry (name).kind == Kind::absent)
                        return name;
                }
            }

            // Moves the hidden folders of a cut-off export that cannot be told apart into one leftovers folder, named in
            // the journal first (when there is one) so that a kill on the way ends in the same folder. Nothing visible
            // changes, and nothing is removed. False when a step failed: the journal then says where the rest goes.
            bool setAside (Places& places, const Journal* cutOff, juce::String& leftoversPath)
            {
                Journal journal;
                journal.phase = setAsidePhase;

                if (cutOff != nullptr && cutOff->phase == setAsidePhase)
                {
                    journal.leftovers = cutOff->leftovers;
                }
                else
                {
                    journal.leftovers = freeLeftoversName (places.folder);

                    // Where the leftovers go is all a set-aside journal needs: what lies where in them stays
                    // undecided.
                    if (cutOff != nullptr)
                    {
                        journal.base = cutOff->base;

                        if (! writeJournal (places, journal))
                            return false;
                    }
                }

                const auto& folder = places.folder;
                leftoversPath = fullPath (folder, journal.leftovers);

                if (folder.handle.entry (journal.leftovers).kind == Kind::absent)
                {
                    if (! folder.handle.makeFolder (journal.leftovers))
                        return false;

                    reportStep ("make", journal.leftovers);
                }

                const auto leftovers = folder.handle.openFolder (journal.leftovers);

                if (! leftovers.isOpen() || ! folder.handle.entry (journal.leftovers).ownedByThisUser)
                    return false;

                // The aside folder first: the staging folder holds the journal, which goes last.
                for (const auto& [root, name] : { std::pair { Root::aside, leftoversAsideName }, std::pair { Root::staging, leftoversStagedName } })
                {
                    if (! places.holdsHidden (root))
                        continue;

                    if (! folder.handle.move (nameOf (root), leftovers, name))
                        return false;

                    (root == Root::staging ? places.staging : places.aside) = {};
                    reportStep ("move", relativePath (root), journal.leftovers + "/" + name);
                }

                leftovers.sync();
                folder.handle.sync();
                return true;
            }

            // Everything in the hidden folders that an export would never have put there and must not follow or read:
            // links, special files and entries of another user's, down to the files in their slot folders (nothing
            // deeper is ever touched).
            juce::StringArray refusedItemsIn (const Folder& folder)
            {
                juce::StringArray items;

                // True for a real folder of this user's, to look into.
                const auto check = [&items] (const FolderHandle& parent, const juce::String& parentPath, const juce::String& name)
                {
                    const auto entry = parent.entry (name);
                    const auto path = parentPath + "/" + name;

                    if (entry.kind == Kind::link || entry.kind == Kind::other || (entry.kind != Kind::absent && ! entry.ownedByThisUser))
                        items.add (path);

                    return entry.kind == Kind::folder && entry.ownedByThisUser;
                };

                for (const auto* hidden : { stagingFolderName, asideFolderName })
                {
                    if (! check (folder.handle, folder.path.getFullPathName(), hidden))
                        continue;

                    const auto hiddenPath = fullPath (folder, hidden);
                    const auto handle = folder.handle.openFolder (hidden);

                    for (const auto& name : handle.names())
                        if (check (handle, hiddenPath, name))
                        {
                            const auto slot = handle.openFolder (name);

                            for (const auto& inner : slot.names())
                                check (slot, hiddenPath + "/" + name, inner);
                        }
                }

                return items;
            }
        }
    }

    using namespace detail;

    juce::StringArray hiddenFolders (const Folder& folder)
    {
        juce::StringArray folders;

        for (const auto* hidden : { stagingFolderName, asideFolderName })
            if (folder.handle.entry (hidden).kind != Kind::absent)
                folders.add (fullPath (folder, hidden));

        return folders;
    }

    bool hiddenFoldersHoldFiles (const Folder& folder)
    {
        for (const auto* hidden : { stagingFolderName, asideFolderName })
        {
            const auto handle = folder.handle.openFolder (hidden);

            for (const auto& name : handle.names())
            {
                const auto kind = handle.entry (name).kind;

                // The journal stays while old files are aside; it is none of the kit's files.
                if (kind == Kind::file && hidden == stagingFolderName && (name == journalName || name == journalDraftName))
                    continue;

                if (kind != Kind::folder)
                    return true;

                const auto slot = handle.openFolder (name);

                if (! slot.isOpen() || ! slot.names().isEmpty())
                    return true;
            }
        }

        return false;
    }

    Recovery finishInterrupted (const Folder& folder, const IsOwnBase& isOwnBase)
    {
        Recovery recovery;

        if (hiddenFolders (folder).isEmpty())
            return recovery;

        recovery.refusedItems = refusedItemsIn (folder);

        if (! recovery.refusedItems.isEmpty())
            return recovery;

        Places places (folder);
        Journal journal;

        const auto setAsideBecause = [&] (Recovery::Undecided cause, const Journal* cutOff)
        {
            if (setAside (places, cutOff, recovery.setAsideFolder))
            {
                recovery.interrupted = Interrupted::setAside;
                recovery.undecided = cause;
            }
            else
            {
                recovery.failed = true;
            }
        };

        if (places.staging.isOpen() && readJournal (places, isOwnBase, journal))
        {
            Kit kit (places, journal);

            if (! journal.ownBase)
                recovery.otherBase = journal.base;

            // A kit of another base is put in place only where each of its new files is known by what it holds.
            const auto knowsNewFiles = journal.knowsEveryNewFile()
                                    && (journal.ownBase || (journal.form == Journal::Form::content && ! journal.newKit.empty()));

            if (journal.phase == stagingPhase)
            {
                // Cut off while writing: the folder is as it was.
                clearStaging (places, journal.base, false);
            }
            else if (journal.phase != setAsidePhase && ! hiddenFoldersHoldFiles (folder))
            {
                // Nothing staged and nothing aside: cut off while it removed the old kit (or, undoing, the new one)
                // after every file was in place. Nothing is left to decide.
                if (journal.phase != backPhase)
                    removeEmptyOldSlots (kit);

                clearStaging (places, journal.base, false);
                places.removeEmptySlotsAndHidden (Root::aside);
                recovery.interrupted = journal.phase == backPhase ? Interrupted::undone : Interrupted::finished;
            }
            else if (journal.phase == setAsidePhase)
            {
                setAsideBecause (Recovery::Undecided::setAsideBegun, &journal);
            }
            else if (! knowsNewFiles)
            {
                // New files it cannot tell (no hash, a size no export writes, or another base's without content).
                setAsideBecause (Recovery::Undecided::unknownContent, &journal);
            }
            else if (! kit.isWhereItSays())
            {
                // Files changed or gone since, or an earlier version's journal whose files are not where it says:
                // nothing visible is touched, and what the export left goes where the summary names it.
                setAsideBecause (Recovery::Undecided::changedSince, &journal);
            }
            else if (journal.phase == forwardPhase || journal.phase == keptPhase)
            {
                if (rollForward (kit, true, nullptr))
                {
                    clearStaging (places, journal.base, places.holdsHidden (Root::aside));
                    recovery.interrupted = Interrupted::finished;
                }
                else
                {
                    // A step failed: the old kit goes back for now, and the journal stays as it is, so the next
                    // export moves the new kit in again.
                    rollBack (kit);
                    recovery.failed = true;
                }
            }
            else
            {
                // A replacement that had failed already: undone as its own export would have.
                const auto whole = rollBack (kit);
                clearStaging (places, journal.base, ! whole);
                recovery.interrupted = Interrupted::undone;
                recovery.failed = ! whole;
            }
        }
        else if (places.staging.isOpen() && places.staging.entry (journalName).kind == Kind::absent)
        {
            // Cut off before its journal was first written, or after it was removed while a slot folder could not
            // be: at most the journal's draft and empty slot folders are inside.
            if (places.staging.entry (journalDraftName).kind == Kind::file)
                places.removeFile (Root::staging, { {}, journalDraftName });

            places.removeEmptySlotsAndHidden (Root::staging);
        }
        else if (! places.holdsHidden (Root::staging) && places.aside.isOpen() && hiddenFoldersHoldFiles (folder))
        {
            // The staging folder and its journal were removed (by hand): what the aside folder holds is some of a
            // kit being replaced, which nothing tells apart now.
            setAsideBecause (Recovery::Undecided::journalGone, nullptr);
        }

        // An aside folder that a failed removal left with nothing but empty slot folders goes too.
        if (! places.holdsHidden (Root::staging) && places.holdsHidden (Root::aside))
            places.removeEmptySlotsAndHidden (Root::aside);

        return recovery;
    }
}
