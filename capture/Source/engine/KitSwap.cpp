#include "KitSwap.h"

#include "XmlNesting.h"
#include "platform/DurableFile.h"
#include "platform/FolderListing.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace KitSwap
{
    namespace
    {
        constexpr const char* journalName = "journal";
        constexpr const char* journalDraftName = "journal.tmp";
        constexpr const char* journalTag = "EXPORTSWAP";
        // Several hundred entries at most; anything larger is not an export's journal.
        constexpr juce::int64 maxJournalBytes = 1 << 20;
        // The journal element and its entries.
        constexpr int maxJournalNestingDepth = 2;

        // How far a replacement got, as its journal says.
        constexpr const char* stagingPhase = "staging";   // the new kit is being written; nothing else is touched
        constexpr const char* forwardPhase = "forward";   // the new kit is whole on the disk and replaces the old one
        constexpr const char* backPhase = "back";         // the replacement failed: the old kit goes back
        constexpr const char* keptPhase = "kept";         // undone after a cut-off; the new kit stays staged, reported

        struct Journal
        {
            juce::String phase;
            juce::String base;
            std::vector<KitFile> oldKit;
            std::vector<KitFile> newKit;
            juce::StringArray madeFolders;   // slot folders the replacement makes in the export folder
        };

        struct Places
        {
            juce::File folder, staging, aside;

            static juce::File in (const juce::File& root, const KitFile& file)
            {
                return entryIn (entryIn (root, file.folderName), file.fileName);
            }
        };

        Places placesOf (const juce::File& folder)
        {
            return { folder, entryIn (folder, stagingFolderName), entryIn (folder, asideFolderName) };
        }

        const char* pathOf (const juce::File& entry)
        {
            return entry.getFullPathName().toRawUTF8();
        }

        // Whether anything, a dangling link included, has this name (a rename would replace it).
        bool isTaken (const juce::File& entry)
        {
            struct stat info {};
            return ::lstat (pathOf (entry), &info) == 0;
        }

        bool isRealFolder (const juce::File& entry)
        {
            struct stat info {};
            return ::lstat (pathOf (entry), &info) == 0 && S_ISDIR (info.st_mode);
        }

        bool contains (const std::vector<KitFile>& files, const KitFile& file)
        {
            return std::find (files.begin(), files.end(), file) != files.end();
        }

        juce::StringArray folderNamesOf (const std::vector<KitFile>& files)
        {
            juce::StringArray names;

            for (const auto& file : files)
                names.addIfNotAlreadyThere (file.folderName);

            return names;
        }

        void reportStep (const Places& places, const char* verb, const juce::File& path, const juce::File& to = {})
        {
            auto& observer = stepObserver();

            if (! observer)
                return;

            auto text = juce::String (verb) + " " + path.getRelativePathFrom (places.folder);

            if (to != juce::File())
                text << " > " << to.getRelativePathFrom (places.folder);

            observer (text);
        }

        bool makeFolder (const Places& places, const juce::File& folder)
        {
            if (folder.isDirectory())
                return true;

            if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
                return false;

            reportStep (places, "make", folder);
            return true;
        }

        // A rename (both lie inside the export folder, on one file system), never over an existing entry.
        bool moveFile (const Places& places, const juce::File& from, const juce::File& to)
        {
            if (isTaken (to) || ! makeFolder (places, to.getParentDirectory()) || ::rename (pathOf (from), pathOf (to)) != 0)
                return false;

            reportStep (places, "move", from, to);
            return true;
        }

        bool removeFile (const Places& places, const juce::File& file)
        {
            if (::unlink (pathOf (file)) != 0)
                return false;

            reportStep (places, "remove", file);
            return true;
        }

        // Removes a folder only when it is empty.
        bool removeEmptyFolder (const Places& places, const juce::File& folder)
        {
            if (! isRealFolder (folder) || ::rmdir (pathOf (folder)) != 0)
                return false;

            reportStep (places, "remove", folder);
            return true;
        }

        // Best effort: some file systems cannot flush a folder, and the files in it are flushed already.
        void syncFolder (const Places& places, const juce::File& folder)
        {
            if (! isRealFolder (folder))
                return;

            platform::syncFolderToDisk (folder);
            reportStep (places, "sync", folder);
        }

        // The journal is written whole beside itself, flushed and renamed over the old one, so it is always one
        // complete version.
        bool writeJournal (const Places& places, const Journal& journal)
        {
            juce::XmlElement root (journalTag);
            root.setAttribute ("phase", journal.phase);
            root.setAttribute ("base", journal.base);

            const auto addFiles = [&root] (const char* tag, const std::vector<KitFile>& files)
            {
                for (const auto& file : files)
                {
                    auto* element = root.createNewChildElement (tag);
                    element->setAttribute ("folder", file.folderName);
                    element->setAttribute ("file", file.fileName);
                }
            };

            addFiles ("OLD", journal.oldKit);
            addFiles ("NEW", journal.newKit);

            for (const auto& name : journal.madeFolders)
                root.createNewChildElement ("MADE")->setAttribute ("folder", name);

            const auto draft = entryIn (places.staging, journalDraftName);
            const auto target = entryIn (places.staging, journalName);
            {
                juce::FileOutputStream stream (draft);

                if (stream.failedToOpen() || ! stream.setPosition (0) || stream.truncate().failed()
                    || ! stream.writeText (root.toString(), false, false, nullptr))
                    return false;

                stream.flush();

                if (stream.getStatus().failed())
                    return false;
            }

            if (! platform::syncFileToDisk (draft) || ::rename (pathOf (draft), pathOf (target)) != 0)
                return false;

            platform::syncFolderToDisk (places.staging);
            reportStep (places, "write", target);
            return true;
        }

        // Reads a journal; false for anything an export would not have written: another layout, a phase it does
        // not know, a slot folder it would not make, or a file that is not a kit name of the journal's base.
        bool readJournal (const Places& places, Journal& journal)
        {
            const auto file = entryIn (places.staging, journalName);

            if (! file.existsAsFile() || file.getSize() > maxJournalBytes)
                return false;

            // Read from the disk, where a damaged or crafted file may stand: through the guard like every parse.
            const auto root = parseXmlSafely (file.loadFileAsString(), maxJournalNestingDepth);

            if (root == nullptr || ! root->hasTagName (journalTag))
                return false;

            journal.phase = root->getStringAttribute ("phase");
            journal.base = root->getStringAttribute ("base");

            if (journal.base.isEmpty()
                || ! juce::StringArray ({ stagingPhase, forwardPhase, backPhase, keptPhase }).contains (journal.phase))
                return false;

            for (auto* element : root->getChildIterator())
            {
                const auto folderName = element->getStringAttribute ("folder");
                const KitFile file { folderName, element->getStringAttribute ("file") };

                if (! isSlotFolderName (folderName))
                    return false;

                if (element->hasTagName ("MADE"))
                    journal.madeFolders.add (folderName);
                else if (! isKitFileName (file.fileName, folderName, journal.base))
                    return false;
                else if (element->hasTagName ("OLD"))
                    journal.oldKit.push_back (file);
                else if (element->hasTagName ("NEW"))
                    journal.newKit.push_back (file);
                else
                    return false;
            }

            return true;
        }

        // Removes the kit files of `base` from the slot folders inside `root`, then the slot folders left empty.
        void removeKitFilesIn (const Places& places, const juce::File& root, const juce::String& base)
        {
            for (const auto& slotEntry : FolderListing::listFolder (root).entries)
            {
                const auto slotName = slotEntry.file.getFileName();

                if (! isSlotFolderName (slotName) || ! isRealFolder (slotEntry.file))
                    continue;

                for (const auto& fileEntry : FolderListing::listFolder (slotEntry.file).entries)
                    if (fileEntry.isFile && isKitFileName (fileEntry.file.getFileName(), slotName, base))
                        removeFile (places, fileEntry.file);

                removeEmptyFolder (places, slotEntry.file);
            }
        }

        // Empties and removes the staging folder, down to what an export writes there. With `keepJournal` the
        // journal stays, for the next export to finish the job.
        void clearStaging (const Places& places, const juce::String& base, bool keepJournal)
        {
            if (! isRealFolder (places.staging))
                return;

            removeKitFilesIn (places, places.staging, base);

            const auto draft = entryIn (places.staging, journalDraftName);

            if (isTaken (draft))
                removeFile (places, draft);

            if (keepJournal)
                return;

            const auto journal = entryIn (places.staging, journalName);

            if (isTaken (journal))
                removeFile (places, journal);

            removeEmptyFolder (places, places.staging);
        }

        // Moves the old kit aside and the new one in, flushes both to the disk, then removes the old kit. Safe to
        // run again on what a cut-off run left. With `allOrNothing` it stops at the first move that fails and
        // answers false, leaving everything where it is for `rollBack`.
        bool rollForward (const Places& places, const Journal& journal, bool allOrNothing, std::vector<bool>* landed)
        {
            for (const auto& old : journal.oldKit)
            {
                const auto inFolder = Places::in (places.folder, old);
                const auto aside = Places::in (places.aside, old);
                // A new file of the same name that has moved in already is not the old one.
                const auto newOneIsIn = contains (journal.newKit, old) && ! isTaken (Places::in (places.staging, old));

                if (newOneIsIn || isTaken (aside) || ! isTaken (inFolder))
                    continue;

                if (! moveFile (places, inFolder, aside))
                    return false;
            }

            for (size_t i = 0; i < journal.newKit.size(); ++i)
            {
                const auto& file = journal.newKit[i];
                const auto staged = Places::in (places.staging, file);
                const auto in = ! isTaken (staged) || moveFile (places, staged, Places::in (places.folder, file));

                if (landed != nullptr)
                    (*landed)[i] = in;

                if (! in && allOrNothing)
                    return false;
            }

            // The new files were flushed in the staging folder; the folders they now lie in, and the ones they and
            // the old files left, reach the disk before any old file is removed.
            const auto newFolders = folderNamesOf (journal.newKit);
            const auto oldFolders = folderNamesOf (journal.oldKit);
            juce::StringArray touched;

            for (const auto& name : newFolders)
                touched.addArray ({ entryIn (places.folder, name).getFullPathName(), entryIn (places.staging, name).getFullPathName() });

            for (const auto& name : oldFolders)
                touched.addArray ({ entryIn (places.folder, name).getFullPathName(), entryIn (places.aside, name).getFullPathName() });

            touched.addArray ({ places.aside.getFullPathName(), places.folder.getFullPathName() });
            touched.removeDuplicates (false);

            for (const auto& path : touched)
                syncFolder (places, juce::File (path));

            removeKitFilesIn (places, places.aside, journal.base);
            removeEmptyFolder (places, places.aside);

            // A slot folder of the old kit that the new kit does not use goes when it holds nothing else.
            for (const auto& name : oldFolders)
                if (! newFolders.contains (name))
                    removeEmptyFolder (places, entryIn (places.folder, name));

            return true;
        }

        // Moves the new files that went in back into the staging folder and the old kit back from the side, and
        // removes the slot folders the replacement made when they are empty again. Safe to run again. False when
        // something could not go back: it stays where it is, and so does the aside folder.
        bool rollBack (const Places& places, const Journal& journal)
        {
            bool whole = true;

            for (const auto& file : journal.newKit)
            {
                const auto inFolder = Places::in (places.folder, file);
                const auto staged = Places::in (places.staging, file);
                // A file of an old name is the new one only when the old one is aside.
                const auto isNewOne = isTaken (inFolder) && ! isTaken (staged)
                                   && (! contains (journal.oldKit, file) || isTaken (Places::in (places.aside, file)));

                if (isNewOne && ! moveFile (places, inFolder, staged))
                    whole = false;
            }

            for (const auto& old : journal.oldKit)
            {
                const auto aside = Places::in (places.aside, old);

                if (isTaken (aside) && ! moveFile (places, aside, Places::in (places.folder, old)))
                    whole = false;
            }

            for (const auto& name : journal.madeFolders)
                removeEmptyFolder (places, entryIn (places.folder, name));

            for (const auto& name : folderNamesOf (journal.oldKit))
                syncFolder (places, entryIn (places.folder, name));

            if (whole)
            {
                removeKitFilesIn (places, places.aside, journal.base);   // only its emptied folders are left
                removeEmptyFolder (places, places.aside);
            }

            return whole;
        }
    }

    juce::File entryIn (const juce::File& folder, const juce::String& name)
    {
        return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
    }

    bool isSlotFolderName (const juce::String& name)
    {
        return name.isNotEmpty()
            && ! name.startsWithChar ('.')
            && ! name.startsWithChar ('~')
            && ! name.containsChar ('/')
            && ! name.containsChar ('\\');
    }

    juce::String kitFileName (const juce::String& base, const juce::String& slotFolderName, int column, int row)
    {
        const auto twoDigits = [] (int value) { return juce::String (value).paddedLeft ('0', 2); };
        return base + "_" + slotFolderName + "_v" + twoDigits (column + 1) + "_rr" + twoDigits (row + 1) + ".wav";
    }

    bool isKitFileName (const juce::String& fileName, const juce::String& slotFolderName, const juce::String& base)
    {
        const auto prefix = base + "_" + slotFolderName + "_v";

        if (base.isEmpty() || slotFolderName.isEmpty() || ! fileName.startsWith (prefix))
            return false;

        const auto tags = fileName.substring (prefix.length());   // "NN_rrNN.wav"

        if (tags.length() != 11 || tags.substring (2, 5) != "_rr" || tags.substring (7) != ".wav")
            return false;

        const auto number = [&tags] (int at)
        {
            const auto tens = tags[at], ones = tags[at + 1];
            const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
            return isDigit (tens) && isDigit (ones) ? (int) (tens - '0') * 10 + (int) (ones - '0') : -1;
        };

        const auto column = number (0);
        const auto row = number (5);
        return column >= 1 && column <= maxColumns && row >= 1 && row <= maxRows;
    }

    std::vector<KitFile> findKit (const juce::File& folder, const juce::String& base)
    {
        std::vector<KitFile> kit;

        for (const auto& slotEntry : FolderListing::listFolder (folder).entries)
        {
            const auto slotName = slotEntry.file.getFileName();

            if (! slotEntry.isFolder || ! isSlotFolderName (slotName))
                continue;

            for (const auto& fileEntry : FolderListing::listFolder (slotEntry.file).entries)
                if (fileEntry.isFile && isKitFileName (fileEntry.file.getFileName(), slotName, base))
                    kit.push_back ({ slotName, fileEntry.file.getFileName() });
        }

        return kit;
    }

    juce::StringArray hiddenFolders (const juce::File& folder)
    {
        const auto places = placesOf (folder);
        juce::StringArray folders;

        for (const auto& hidden : { places.staging, places.aside })
            if (isTaken (hidden))
                folders.add (hidden.getFullPathName());

        return folders;
    }

    Interrupted finishInterrupted (const juce::File& folder, const std::function<bool (const juce::String&)>& isOwnBase)
    {
        auto interrupted = Interrupted::none;
        const auto places = placesOf (folder);

        if (! isTaken (places.staging) && ! isTaken (places.aside))
            return interrupted;

        Journal journal;

        if (isRealFolder (places.staging) && readJournal (places, journal) && isOwnBase (journal.base))
        {
            if (journal.phase == stagingPhase)
            {
                // Cut off while writing: the folder is as it was.
                clearStaging (places, journal.base, false);
            }
            else if (journal.phase == forwardPhase && rollForward (places, journal, true, nullptr))
            {
                clearStaging (places, journal.base, isTaken (places.aside));
                interrupted = Interrupted::finished;
            }
            else if (journal.phase == backPhase)
            {
                // A replacement that had failed already: undone as its own export would have.
                const auto whole = rollBack (places, journal);
                clearStaging (places, journal.base, ! whole);
                interrupted = Interrupted::undone;
            }
            else
            {
                // A whole new kit that cannot be moved in: the old kit goes back, and the new one stays staged where
                // the summary points, never removed unseen.
                if (journal.phase != keptPhase)
                {
                    journal.phase = keptPhase;
                    writeJournal (places, journal);
                }

                rollBack (places, journal);
                interrupted = Interrupted::undone;
            }
        }
        else if (isRealFolder (places.staging) && ! isTaken (entryIn (places.staging, journalName)))
        {
            // Cut off before its journal was first written: at most the journal's draft is inside.
            const auto draft = entryIn (places.staging, journalDraftName);

            if (isTaken (draft))
                removeFile (places, draft);

            removeEmptyFolder (places, places.staging);
        }

        return interrupted;
    }

    Swap::Swap (const juce::File& exportFolder, const juce::String& baseName)
        : folder (exportFolder), base (baseName)
    {
    }

    bool Swap::beginStaging()
    {
        const auto places = placesOf (folder);

        if (isTaken (places.staging) || ! makeFolder (places, places.staging))
            return false;

        Journal journal;
        journal.phase = stagingPhase;
        journal.base = base;

        if (writeJournal (places, journal))
            return true;

        discardStaging();
        return false;
    }

    juce::File Swap::stagingFileFor (const KitFile& file)
    {
        const auto places = placesOf (folder);
        return makeFolder (places, entryIn (places.staging, file.folderName)) ? Places::in (places.staging, file)
                                                                               : juce::File();
    }

    bool Swap::syncStagedFile (const KitFile& file)
    {
        const auto places = placesOf (folder);
        const auto staged = Places::in (places.staging, file);

        if (! platform::syncFileToDisk (staged))
            return false;

        reportStep (places, "sync", staged);
        return true;
    }

    Swap::Result Swap::replace (const std::vector<KitFile>& oldKit, const std::vector<KitFile>& staged)
    {
        const auto places = placesOf (folder);
        Result result;
        result.landed.assign (staged.size(), false);

        Journal journal;
        journal.phase = forwardPhase;
        journal.base = base;
        journal.oldKit = oldKit;
        journal.newKit = staged;

        for (const auto& name : folderNamesOf (staged))
            if (! isTaken (entryIn (folder, name)))
                journal.madeFolders.add (name);

        // The staged files are flushed one by one; their folders follow before the journal says they are whole.
        for (const auto& name : folderNamesOf (staged))
            syncFolder (places, entryIn (places.staging, name));

        syncFolder (places, places.staging);
        syncFolder (places, folder);

        if (! writeJournal (places, journal))
        {
            discardStaging();
            result.keptOldKit = ! oldKit.empty();
            return result;
        }

        if (rollForward (places, journal, ! oldKit.empty(), &result.landed))
        {
            // What could not move in (only without an old kit) is counted as not written and goes. While old
            // files are still aside the journal stays, so the next export removes them.
            clearStaging (places, base, isTaken (places.aside));
        }
        else
        {
            // From here a kill undoes the replacement too.
            journal.phase = backPhase;
            writeJournal (places, journal);

            const auto whole = rollBack (places, journal);
            std::fill (result.landed.begin(), result.landed.end(), false);
            result.keptOldKit = whole;

            // The new files go (the takes are still in memory); the journal stays while anything is aside.
            clearStaging (places, base, ! whole);
        }

        return result;
    }

    void Swap::discardStaging()
    {
        clearStaging (placesOf (folder), base, false);
    }

    std::function<void (const juce::String&)>& stepObserver()
    {
        static std::function<void (const juce::String&)> observer;
        return observer;
    }
}
