#include "KitSwapRecovery.h"

#include "KitSwapMoves.h"


namespace KitSwap
{
    namespace detail
    {
    bool isWhereItSays (const Kit& kit)
    {
        const auto& places = kit.places;
        const auto& journal = kit.journal;

        if (journal.phase == backPhase)
            return canGoBack (kit);

        const auto staged = kit.anyStaged();

        for (size_t i = 0; i < journal.newKit.size(); ++i)
        {
            const auto& file = journal.newKit[i];

            if (kit.isStaged (i))
            {
                // (before the old files' index is made: a changed staged file decides alone)
                if (journal.form == Journal::Form::content && ! places.holdsContentOf (Root::staging, file))
                    return false;

                // The folder holds the old file of its name (under any spelling it takes for it) or nothing there.
                const auto inFolder = places.kindIn (Root::folder, file.file);

                if (inFolder == Kind::absent)
                    continue;

                const auto old = kit.oldInFolderAt (file.file);

                if (! old.has_value() || places.kindIn (Root::aside, journal.oldKit[*old]) != Kind::absent)
                    return false;
            }
            else if (! kit.isNewInFolder (i))
            {
                return false;
            }
        }

        for (const auto& file : journal.oldKit)
        {
            const auto newIsIn = kit.newInFolderAt (file).has_value();
            const auto inFolder = places.kindIn (Root::folder, file);
            const auto aside = places.kindIn (Root::aside, file);

            if (aside != Kind::absent && aside != Kind::file)
                return false;

            if (newIsIn)
                continue;   // the folder holds the new file; the old one is aside or removed

            // Whatever regular file lies at an old name is taken for the old one: it is only ever moved (aside, back,
            // or with the aside folder into the leftovers), never removed, so a wrong guess loses nothing.
            const auto inPlace = inFolder == Kind::file, isAside = aside == Kind::file;

            if (inPlace == isAside && (inPlace || inFolder != Kind::absent || staged))
                return false;
        }

        return true;
    }

    bool keptAfterHolds (const Kit& kit)
    {
        const auto& journal = kit.journal;
        const auto& places = kit.places;

        // A cut-off export's own journal names no file while it writes its files.
        if (journal.keptAfter == keptAfterStaging)
            return journal.newKit.empty() && journal.oldKit.empty();

        if (journal.form != Journal::Form::content || ! journal.knowsEveryNewFile() || journal.newKit.empty())
            return false;

        // Finished: every new file is in the folder, holding what the journal says.
        if (journal.keptAfter == keptAfterFinishing)
        {
            for (size_t i = 0; i < journal.newKit.size(); ++i)
                if (! kit.isNewInFolder (i))
                    return false;

            return true;
        }

        // Undone: the new files went back into the staging folder (one gone since is in neither place).
        bool anyBack = false;

        for (size_t i = 0; i < journal.newKit.size(); ++i)
        {
            if (places.holdsContentOf (Root::staging, journal.newKit[i]))
                anyBack = true;
            else if (kit.isNewInFolder (i))
                return false;
        }

        return anyBack;
    }

    bool canGoBack (const Kit& kit)
    {
        const auto& places = kit.places;
        const auto& journal = kit.journal;

        for (size_t i = 0; i < journal.newKit.size(); ++i)
        {
            const auto& file = journal.newKit[i].file;

            if (kit.isStaged (i) || places.kindIn (Root::folder, file) == Kind::absent || kit.isNewInFolder (i))
                continue;

            const auto old = kit.oldInFolderAt (file);

            if (! old.has_value() || places.kindIn (Root::aside, journal.oldKit[*old]) != Kind::absent)
                return false;
        }

        for (const auto& old : journal.oldKit)
        {
            const auto aside = places.kindIn (Root::aside, old);

            if (aside == Kind::absent)
                continue;

            if (aside != Kind::file)
                return false;

            const auto isNew = kit.newInFolderAt (old);
            const auto takenByNew = isNew.has_value() && kit.isNewInFolder (*isNew);

            if (places.kindIn (Root::folder, old) != Kind::absent && ! takenByNew)
                return false;
        }

        return true;
    }

        namespace
        {
            // The names of the two hidden folders inside a leftovers folder.
            constexpr const char* leftoversStagedName = "staged";
            constexpr const char* leftoversAsideName = "replaced";

            constexpr const char* leftoversTimeFormat = "%Y-%m-%d-%H%M%S";

            // Whether `name` is one `freeLeftoversName` gives: the prefix, a time, and a number after a dash
            // when that time's name was taken.
            bool isMadeLeftoversName (const juce::String& name)
            {
                const auto rest = name.fromFirstOccurrenceOf (leftoversFolderPrefix, false, false);
                const auto time = rest.substring (0, 17), number = rest.substring (17);
                const auto digitsAt = [&time] (int from, int count) { return time.substring (from, from + count).containsOnly ("0123456789"); };

                return name.startsWith (leftoversFolderPrefix) && time.length() == 17
                    && digitsAt (0, 4) && time[4] == '-' && digitsAt (5, 2) && time[7] == '-' && digitsAt (8, 2) && time[10] == '-'
                    && digitsAt (11, 6)
                    && (number.isEmpty() || (number[0] == '-' && number.length() > 1 && number.length() <= 9
                                             && number.substring (1).containsOnly ("0123456789")));
            }

            // Inside a leftovers folder while the hidden folders move into it: a kill between the two moves leaves it
            // there, so the next export moves the rest into the same folder (a journal that is not the export's own
            // cannot say where they went).
            constexpr const char* unfinishedMarkName = ".unfinished";

            bool isUnfinishedLeftovers (const Folder& folder, const juce::String& name)
            {
                const auto entry = folder.handle.entry (name);
                return isMadeLeftoversName (name) && entry.kind == Kind::folder && entry.ownedByThisUser
                    && folder.handle.openFolder (name).entry (unfinishedMarkName).kind == Kind::folder;
            }

            // What a kill left of a set-aside with nothing more to move: its mark goes, and a leftovers folder left
            // empty (made right before the kill) goes too, rather than stay for good beside the one the next
            // set-aside makes. Only real folders of this user's of a name an export gives, and only when empty.
            void tidyLeftovers (const Folder& folder)
            {
                const auto nothingToMove = hiddenFolders (folder).isEmpty();

                for (const auto& name : folder.handle.names())
                {
                    const auto entry = folder.handle.entry (name);

                    if (! isMadeLeftoversName (name) || entry.kind != Kind::folder || ! entry.ownedByThisUser)
                        continue;

                    const auto leftovers = folder.handle.openFolder (name);

                    if (nothingToMove && leftovers.entry (unfinishedMarkName).kind == Kind::folder && leftovers.removeFolder (unfinishedMarkName))
                        reportStep ("remove", name + "/" + unfinishedMarkName);

                    if (leftovers.names().isEmpty() && folder.handle.removeFolder (name))
                        reportStep ("remove", name);
                }
            }

            // A name for a new leftovers folder, free in the export folder now.
            juce::String freeLeftoversName (const Folder& folder)
            {
                const auto stem = leftoversFolderPrefix + juce::Time::getCurrentTime().formatted (leftoversTimeFormat);

                for (int n = 1;; ++n)
                {
                    const auto name = n == 1 ? stem : stem + "-" + juce::String (n);

                    if (folder.handle.entry (name).kind == Kind::absent)
                        return name;
                }
            }

            // Moves the hidden folders of a cut-off export that cannot be told apart into one leftovers folder, named in
            // the journal first (when there is one of the export's own) so that a kill on the way ends in the same
            // folder: that journal is rewritten to say where they go (and, for a recovery that keeps them, what it had
            // done). Nothing visible changes, and nothing is removed. False when a step failed: the journal then says
            // where the rest goes.
            bool setAside (Places& places, const Journal* cutOff, juce::String& leftoversPath)
            {
                Journal journal;
                journal.phase = setAsidePhase;

                // What a recovery that keeps what is left had done is checked by the next export against the files
                // its journal names: they stay in the journal that says where the leftovers go.
                if (cutOff != nullptr && cutOff->keptAfter.isNotEmpty())
                {
                    journal = *cutOff;
                    journal.phase = setAsidePhase;
                    journal.leftovers = {};
                }

                // A kill's unfinished one is taken only where what is still to move finds its name free: one whose
                // mark stands beside a folder of that name (planted, or copied) is left as it is.
                const auto roomFor = [&places] (const juce::String& name)
                {
                    const auto leftovers = places.folder.handle.openFolder (name);
                    return (! places.holdsHidden (Root::aside) || leftovers.entry (leftoversAsideName).kind == Kind::absent)
                        && (! places.holdsHidden (Root::staging) || leftovers.entry (leftoversStagedName).kind == Kind::absent);
                };

                // The folder a set-aside journal names is used while it can take what is still to move: free, or a
                // real folder of this user's with room for it. One that is taken (another export's leftovers), a
                // file or a link (planted, or copied) stays as it is, and the leftovers go to a new folder.
                const auto canTake = [&places, &roomFor] (const juce::String& name)
                {
                    const auto entry = places.folder.handle.entry (name);
                    return entry.kind == Kind::absent || (entry.kind == Kind::folder && entry.ownedByThisUser && roomFor (name));
                };

                if (cutOff != nullptr && cutOff->phase == setAsidePhase && canTake (cutOff->leftovers))
                {
                    journal.leftovers = cutOff->leftovers;
                }
                else
                {
                    for (const auto& name : places.folder.handle.names())
                        if (journal.leftovers.isEmpty() && isUnfinishedLeftovers (places.folder, name) && roomFor (name))
                            journal.leftovers = name;

                    if (journal.leftovers.isEmpty())
                        journal.leftovers = freeLeftoversName (places.folder);

                    // Where the leftovers go is all a set-aside journal needs (with what a recovery that keeps them
                    // had done, the files that tell it): what lies where in them stays undecided.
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
                        return places.noteFailure();

                    reportStep ("make", journal.leftovers);
                }

                const auto leftovers = folder.handle.openFolder (journal.leftovers);

                if (! leftovers.isOpen() || ! folder.handle.entry (journal.leftovers).ownedByThisUser)
                    return false;

                if (leftovers.entry (unfinishedMarkName).kind == Kind::absent)
                {
                    if (! leftovers.makeFolder (unfinishedMarkName))
                        return places.noteFailure();

                    reportStep ("make", journal.leftovers + "/" + unfinishedMarkName);
                }

                // The aside folder first: the staging folder holds the journal, which goes last.
                for (const auto& [root, name] : { std::pair { Root::aside, leftoversAsideName }, std::pair { Root::staging, leftoversStagedName } })
                {
                    if (! places.holdsHidden (root))
                        continue;

                    if (! folder.handle.move (nameOf (root), leftovers, name))
                        return places.noteFailure();

                    (root == Root::staging ? places.staging : places.aside) = {};
                    places.forget (root);
                    reportStep ("move", relativePath (root), journal.leftovers + "/" + name);
                }

                if (leftovers.removeFolder (unfinishedMarkName))
                    reportStep ("remove", journal.leftovers + "/" + unfinishedMarkName);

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

    std::vector<KeptFolder> keptFolders (const Folder& folder)
    {
        std::vector<KeptFolder> kept;
        auto names = folder.handle.names();
        names.sort (false);

        // A file's bytes where it lies: a regular file of this user's; a folder's, its entries' down to `depth`.
        const std::function<juce::int64 (const FolderHandle&, const juce::String&, int)> bytesOf
            = [&bytesOf] (const FolderHandle& parent, const juce::String& name, int depth) -> juce::int64
        {
            const auto entry = parent.entry (name);

            if (entry.kind == Kind::file)
                return entry.size;

            if (entry.kind != Kind::folder || depth == 0)
                return 0;

            const auto inner = parent.openFolder (name);
            juce::int64 total = 0;

            for (const auto& child : inner.names())
                total += bytesOf (inner, child, depth - 1);

            return total;
        };

        for (const auto& name : names)
        {
            const auto entry = folder.handle.entry (name);

            // (leftovers folder, hidden folder, slot folder, file)
            if (isMadeLeftoversName (name) && entry.kind == Kind::folder && entry.ownedByThisUser)
                kept.push_back ({ fullPath (folder, name), bytesOf (folder.handle, name, 3) });
        }

        return kept;
    }

    Recovery finishInterrupted (const Folder& folder, const IsOwnBase& isOwnBase)
    {
        Recovery recovery;
        tidyLeftovers (folder);

        if (hiddenFolders (folder).isEmpty())
            return recovery;

        recovery.refusedItems = refusedItemsIn (folder);

        if (! recovery.refusedItems.isEmpty())
            return recovery;

        Places places (folder);
        Journal journal;

        // A step failed: a folder or a journal that a full disk had no room for is said so, as the file system said
        // it at that step (the places note it).
        const auto keepingFailed = [&recovery, &places]
        {
            recovery.failed = true;
            recovery.fullDisk = recovery.fullDisk || places.metFullDisk;
        };

        const auto setAsideBecause = [&] (Recovery::Undecided cause, const Journal* cutOff)
        {
            if (setAside (places, cutOff, recovery.setAsideFolder))
            {
                recovery.interrupted = Interrupted::setAside;
                recovery.undecided = cause;
                recovery.journalRewritten = cutOff != nullptr;
            }
            else
            {
                keepingFailed();
            }
        };

        // For the summary of a kit of another base: how many of its files are not in the folder as the cut-off
        // export left them there (removed or changed since), after it was finished or undone.
        const auto countMissing = [&] (const Kit& kit, bool finished)
        {
            if (kit.journal.ownBase)
                return;

            if (finished)
            {
                for (size_t i = 0; i < kit.journal.newKit.size(); ++i)
                    if (! kit.isNewInFolder (i))
                        ++(places.wasUnread (Root::folder, kit.journal.newKit[i].file) ? recovery.filesUnread : recovery.filesMissing);
            }
            else
            {
                for (const auto& old : kit.journal.oldKit)
                    recovery.filesMissing += places.holdsFile (Root::folder, old) ? 0 : 1;
            }
        };

        // A recovery removes no file: whatever the hidden folders still hold once it is done (files an undo took
        // back out of the kit, old files aside, anything no entry names) moves into one leftovers folder that its
        // box names, with a journal that says what the recovery had done, so that a kill on the way changes nothing
        // of what the next box says. Only the journal and empty folders go.
        const auto keepWhatIsLeft = [&] (const char* after)
        {
            if (! hiddenFoldersHoldFiles (folder))
            {
                clearStaging (places, journal.base, false);
                places.removeEmptySlotsAndHidden (Root::aside);
                return;
            }

            auto kept = journal;
            kept.keptAfter = after;

            if (! setAside (places, &kept, recovery.replacedFilesFolder))
                keepingFailed();
        };

        if (places.staging.isOpen() && readJournal (places, isOwnBase, journal))
        {
            Kit kit (places, journal);

            if (! journal.ownBase)
                recovery.otherBase = journal.base;

            // A kit of another base is put in place only where each of its new files is known by what it holds.
            const auto knowsNewFiles = journal.knowsEveryNewFile()
                                    && (journal.ownBase || (journal.form == Journal::Form::content && ! journal.newKit.empty()));

            if (journal.namesOthers)
            {
                // Files of another kit, or none of an export's: not this folder's export's journal. It goes aside as
                // it is, and nothing it names is touched.
                recovery.otherBase = {};
                setAsideBecause (Recovery::Undecided::notExports, nullptr);
            }
            else if (journal.phase == stagingPhase)
            {
                // Cut off while writing: the folder is as it was.
                keepWhatIsLeft (keptAfterStaging);

                if (recovery.replacedFilesFolder.isNotEmpty())
                    recovery.interrupted = Interrupted::whileWriting;
            }
            else if (journal.phase != setAsidePhase && ! hiddenFoldersHoldFiles (folder))
            {
                // Nothing staged and nothing aside: cut off while it removed the old kit (or, undoing, the new one)
                // after every file was in place. Nothing is left to decide.
                if (journal.phase != backPhase)
                    removeEmptyOldSlots (kit);

                if (knowsNewFiles)
                    countMissing (kit, journal.phase != backPhase);

                clearStaging (places, journal.base, false);
                places.removeEmptySlotsAndHidden (Root::aside);
                recovery.interrupted = journal.phase == backPhase ? Interrupted::undone : Interrupted::finished;
            }
            else if (journal.phase == setAsidePhase && journal.keptAfter.isNotEmpty() && keptAfterHolds (kit))
            {
                // A recovery cut off while it moved what it keeps: what it had done stands, and the rest goes where
                // it was going.
                recovery.interrupted = journal.keptAfter == keptAfterFinishing ? Interrupted::finished
                                     : journal.keptAfter == keptAfterUndoing   ? Interrupted::undone
                                                                               : Interrupted::whileWriting;

                if (! setAside (places, &journal, recovery.replacedFilesFolder))
                    keepingFailed();
            }
            else if (journal.phase == setAsidePhase)
            {
                // (with what the folder holds unlike what its journal says that recovery had done: not said as done)
                journal.keptAfter = {};
                setAsideBecause (Recovery::Undecided::setAsideBegun, &journal);
            }
            else if (! knowsNewFiles)
            {
                // New files it cannot tell (no hash, a size no export writes, or another base's without content).
                setAsideBecause (Recovery::Undecided::unknownContent, &journal);
            }
            else if (! isWhereItSays (kit))
            {
                // Files changed or gone since, or an earlier version's journal whose files are not where it says:
                // nothing visible is touched, and what the export left goes where the summary names it. Copies it
                // does not read back are said as such.
                setAsideBecause (places.metUnread() ? Recovery::Undecided::unreadCopies : Recovery::Undecided::changedSince, &journal);
            }
            else if (journal.phase == forwardPhase || journal.phase == keptPhase)
            {
                if (rollForward (kit, true, nullptr))
                {
                    recovery.interrupted = Interrupted::finished;
                    countMissing (kit, true);

                    // The files it replaced are not removed on a journal's word, whatever it records of them.
                    keepWhatIsLeft (keptAfterFinishing);
                }
                else
                {
                    // A step failed: the old kit goes back for now, and the journal stays as it is, so the next
                    // export moves the new kit in again. (A folder to set the old files aside in takes room.)
                    rollBack (kit);
                    keepingFailed();
                }
            }
            else
            {
                // A replacement that had failed already: undone as its own export would have, but its new files are
                // not removed: a journal that names the user's files as its own, with their true sizes and hashes,
                // would have taken them out of the kit for its own. They are kept where the summary says.
                const auto whole = rollBack (kit);
                recovery.interrupted = Interrupted::undone;
                countMissing (kit, false);

                // (a step that failed leaves everything where it is, the journal too, for the next export)
                if (whole)
                    keepWhatIsLeft (keptAfterUndoing);
                else
                    keepingFailed();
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
