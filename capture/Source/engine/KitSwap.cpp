#include "KitSwap.h"

#include "XmlReader.h"

#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace KitSwap
{
    namespace
    {
        using platform::FolderHandle;
        using Kind = FolderHandle::Kind;

        constexpr const char* journalName = "journal";
        constexpr const char* journalDraftName = "journal.tmp";
        constexpr const char* journalTag = "EXPORTSWAP";

        // How far a replacement got, as its journal says.
        constexpr const char* stagingPhase = "staging";   // the new kit is being written; nothing else is touched
        constexpr const char* forwardPhase = "forward";   // the new kit is whole on the disk and replaces the old one
        constexpr const char* backPhase = "back";         // the replacement failed: the old kit goes back
        constexpr const char* keptPhase = "kept";         // undone after a cut-off; the new kit stays staged, reported

        // The largest kit: a file per cell of the largest matrix in every slot. A journal names at most that many
        // old files, new files and slot folders it made (each take may name its slots differently).
        constexpr int maxKitFiles = maxColumns * maxRows * maxSlots;
        // A file or folder name, in bytes, as common file systems take it; the journal's XML writes a byte as six
        // at most ("&quot;", or a character reference for a character of two bytes or more).
        constexpr size_t maxNameBytes = 255;
        constexpr size_t maxEntryBytes = 64 + 2 * 6 * maxNameBytes;
        constexpr size_t maxJournalBytes = 256 + maxNameBytes * 6 + 3 * (size_t) maxKitFiles * maxEntryBytes;

        const xmlreader::Schema& journalSchema()
        {
            static const auto schema = []
            {
                xmlreader::Schema s;
                s.kind = "export journal";
                s.limits.maxBytes = maxJournalBytes;
                s.limits.maxDepth = 2;
                s.limits.maxElements = 1 + 3 * maxKitFiles;
                s.limits.maxAttributesPerElement = 3;
                s.limits.maxAttributeBytes = maxNameBytes;
                s.limits.maxDistinctNames = 9;   // the four tags and five attribute names below
                s.elements = {
                    { journalTag, {}, { "phase", "base" } },
                    { "OLD", { journalTag }, { "folder", "file" }, false, false, maxKitFiles },
                    { "NEW", { journalTag }, { "folder", "file", "inode" }, false, false, maxKitFiles },
                    { "MADE", { journalTag }, { "folder" }, false, false, maxKitFiles },
                };
                return s;
            }();

            return schema;
        }

        struct Journal
        {
            juce::String phase;
            juce::String base;
            std::vector<KitFile> oldKit;
            std::vector<KitFile> newKit;
            // Per new file, its inode in the staging folder: the file moved in keeps it, so a file of its name in
            // the export folder is known to be the new one, not the old one or one that took its place.
            std::vector<juce::uint64> newInodes;
            juce::StringArray madeFolders;   // slot folders the replacement makes in the export folder
        };

        juce::String keyOf (const KitFile& file)
        {
            return file.folderName + "/" + file.fileName;
        }

        // Folder names in the order of their first file, each once.
        juce::StringArray folderNamesOf (const std::vector<KitFile>& files)
        {
            juce::StringArray names;
            std::unordered_set<juce::String> seen;

            for (const auto& file : files)
                if (seen.insert (file.folderName).second)
                    names.add (file.folderName);

            return names;
        }

        // Where a file of a kit lies: the export folder or one of its hidden folders, under the same slot folder and
        // name in each.
        enum class Root { folder, staging, aside };

        const char* nameOf (Root root)
        {
            return root == Root::staging ? stagingFolderName : root == Root::aside ? asideFolderName : "";
        }

        // A path relative to the export folder, for the step observer and messages.
        juce::String relativePath (Root root, const juce::String& folderName = {}, const juce::String& fileName = {})
        {
            juce::StringArray parts { nameOf (root), folderName, fileName };
            parts.removeEmptyStrings();
            return parts.isEmpty() ? juce::String (".") : parts.joinIntoString ("/");
        }

        juce::String fullPath (const Folder& folder, const juce::String& relative)
        {
            return folder.path.getFullPathName() + "/" + relative;
        }

        void reportStep (const char* verb, const juce::String& path, const juce::String& to = {})
        {
            auto& observer = stepObserver();

            if (! observer)
                return;

            auto text = juce::String (verb) + " " + path;

            if (to.isNotEmpty())
                text << " > " << to;

            observer (text);
        }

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

            // A slot folder. The user's own in the export folder may be a link; in a hidden folder it must be real.
            FolderHandle slotIn (Root root, const juce::String& name) const
            {
                return root == Root::folder ? folder.handle.openFolderOrLink (name) : handleOf (root).openFolder (name);
            }

            Kind kindIn (Root root, const KitFile& file) const
            {
                return slotIn (root, file.folderName).entry (file.fileName).kind;
            }

            // Whether the export folder holds the new file of this name, by its inode.
            bool holdsNewFile (const KitFile& file, juce::uint64 inode) const
            {
                const auto entry = slotIn (Root::folder, file.folderName).entry (file.fileName);
                return entry.kind == Kind::file && entry.inode == inode;
            }

            bool makeHidden (Root root)
            {
                auto& handle = root == Root::staging ? staging : aside;

                if (handle.isOpen())
                    return true;

                if (folder.handle.entry (nameOf (root)).kind == Kind::absent)
                {
                    if (! folder.handle.makeFolder (nameOf (root)))
                        return false;

                    reportStep ("make", relativePath (root));
                }

                handle = folder.handle.openFolder (nameOf (root));
                return handle.isOpen();
            }

            FolderHandle makeSlot (Root root, const juce::String& name)
            {
                if (root != Root::folder && ! makeHidden (root))
                    return {};

                if (handleOf (root).entry (name).kind == Kind::absent)
                {
                    if (! handleOf (root).makeFolder (name))
                        return {};

                    reportStep ("make", relativePath (root, name));
                }

                return slotIn (root, name);
            }

            // A rename between two of the places, never over an existing entry.
            bool moveFile (Root from, Root to, const KitFile& file)
            {
                if (kindIn (to, file) != Kind::absent)
                    return false;

                const auto source = slotIn (from, file.folderName);
                const auto destination = makeSlot (to, file.folderName);

                if (! source.move (file.fileName, destination, file.fileName))
                    return false;

                reportStep ("move", relativePath (from, file.folderName, file.fileName), relativePath (to, file.folderName, file.fileName));
                return true;
            }

            // Removes a file from its slot folder, or with no folder name, from the place itself.
            bool removeFile (Root root, const KitFile& file) const
            {
                const auto slot = file.folderName.isEmpty() ? FolderHandle() : slotIn (root, file.folderName);

                if (! (file.folderName.isEmpty() ? handleOf (root) : slot).removeFile (file.fileName))
                    return false;

                reportStep ("remove", relativePath (root, file.folderName, file.fileName));
                return true;
            }

            // Removes a slot folder only when it is empty.
            void removeEmptySlot (Root root, const juce::String& name) const
            {
                if (handleOf (root).removeFolder (name))
                    reportStep ("remove", relativePath (root, name));
            }

            // Removes a hidden folder only when it is empty.
            void removeEmptyHidden (Root root)
            {
                if (! folder.handle.removeFolder (nameOf (root)))
                    return;

                (root == Root::staging ? staging : aside) = {};
                reportStep ("remove", relativePath (root));
            }

            bool holdsHidden (Root root) const
            {
                return folder.handle.entry (nameOf (root)).kind != Kind::absent;
            }

            // Best effort: some file systems cannot flush a folder, and the files in it are flushed already.
            void syncFolder (Root root, const juce::String& name = {}) const
            {
                const auto slot = name.isEmpty() ? FolderHandle() : slotIn (root, name);
                const auto& handle = name.isEmpty() ? handleOf (root) : slot;

                if (! handle.isOpen())
                    return;

                handle.sync();
                reportStep ("sync", relativePath (root, name));
            }

            const Folder& folder;
            FolderHandle staging, aside;
        };

        // The journal is written whole beside itself, flushed and renamed over the old one, so it is always one
        // complete version; and only as text the next export reads back.
        bool writeJournal (Places& places, const Journal& journal)
        {
            if (! places.staging.isOpen())
                return false;

            juce::XmlElement root (journalTag);
            root.setAttribute ("phase", journal.phase);
            root.setAttribute ("base", journal.base);

            // Linked in at the end, each at the front: appending to JUCE's list walks all of it every time.
            std::vector<std::unique_ptr<juce::XmlElement>> entries;

            const auto add = [&entries] (const char* tag, const juce::String& folderName)
            {
                entries.push_back (std::make_unique<juce::XmlElement> (tag));
                entries.back()->setAttribute ("folder", folderName);
                return entries.back().get();
            };

            for (const auto& file : journal.oldKit)
                add ("OLD", file.folderName)->setAttribute ("file", file.fileName);

            for (size_t i = 0; i < journal.newKit.size(); ++i)
            {
                auto* element = add ("NEW", journal.newKit[i].folderName);
                element->setAttribute ("file", journal.newKit[i].fileName);
                element->setAttribute ("inode", juce::String (journal.newInodes[i]));
            }

            for (const auto& name : journal.madeFolders)
                add ("MADE", name);

            for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
                root.prependChildElement (entry->release());

            const auto text = xmlwriter::toString (root, juce::XmlElement::TextFormat().singleLine());
            const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());

            // A journal past the bounds (an earlier kit larger than any export writes) or with a name the reader
            // takes differently would leave the next export unable to finish this one.
            if (! xmlreader::read (bytes.getData(), bytes.getSize(), journalSchema()))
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

        bool parseInode (const juce::String& text, juce::uint64& inode)
        {
            if (text.isEmpty() || text.length() > 20 || ! text.containsOnly ("0123456789"))
                return false;

            inode = 0;

            for (auto c : text)
            {
                const auto digit = (juce::uint64) (c - '0');

                if (inode > (std::numeric_limits<juce::uint64>::max() - digit) / 10)
                    return false;

                inode = inode * 10 + digit;
            }

            return true;
        }

        // Reads a journal; false for anything an export into this folder would not have written: another layout,
        // a phase it does not know, a base it does not use, a slot folder it would not make, or a file that is not
        // a kit name of an own base (its new files: of the journal's base).
        bool readJournal (const Places& places, const IsOwnBase& isOwnBase, Journal& journal)
        {
            xmlreader::FileResult result;

            if (! places.staging.readFile (journalName, [&result] (int fd) { result = xmlreader::readDescriptor (fd, journalSchema()); })
                || result.status != xmlreader::FileResult::Status::read || ! result.xml->hasTagName (journalTag))
                return false;

            const auto& root = *result.xml;
            journal.phase = root.getStringAttribute ("phase");
            journal.base = root.getStringAttribute ("base");

            if (journal.base.isEmpty() || ! isOwnBase (journal.base)
                || ! juce::StringArray ({ stagingPhase, forwardPhase, backPhase, keptPhase }).contains (journal.phase))
                return false;

            for (auto* element : root.getChildIterator())
            {
                const auto folderName = element->getStringAttribute ("folder");
                const KitFile file { folderName, element->getStringAttribute ("file") };
                juce::uint64 inode = 0;

                if (! isSlotFolderName (folderName))
                    return false;

                if (element->hasTagName ("MADE"))
                    journal.madeFolders.add (folderName);
                else if (element->hasTagName ("OLD") && isKitFileName (file.fileName, folderName, isOwnBase))
                    journal.oldKit.push_back (file);
                else if (element->hasTagName ("NEW") && isKitFileName (file.fileName, folderName, journal.base)
                         && parseInode (element->getStringAttribute ("inode"), inode))
                {
                    journal.newKit.push_back (file);
                    journal.newInodes.push_back (inode);
                }
                else
                    return false;
            }

            return true;
        }

        // Empties and removes the staging folder, down to what an export writes there. With `keepJournal` the
        // journal stays, for the next export to finish the job.
        void clearStaging (Places& places, const juce::String& base, bool keepJournal)
        {
            if (! places.staging.isOpen())
                return;

            for (const auto& slotName : places.staging.names())
            {
                if (! isSlotFolderName (slotName) || places.staging.entry (slotName).kind != Kind::folder)
                    continue;

                const auto slot = places.staging.openFolder (slotName);

                for (const auto& name : slot.names())
                    if (isKitFileName (name, slotName, base) && slot.entry (name).kind == Kind::file)
                        places.removeFile (Root::staging, { slotName, name });

                places.removeEmptySlot (Root::staging, slotName);
            }

            for (const auto* name : { journalDraftName, keepJournal ? nullptr : journalName })
                if (name != nullptr && places.staging.entry (name).kind == Kind::file)
                    places.removeFile (Root::staging, { {}, name });

            if (! keepJournal)
                places.removeEmptyHidden (Root::staging);
        }

        // Removes the old files set aside, then the slot folders that held them and the aside folder when empty.
        void removeAside (Places& places, const Journal& journal)
        {
            for (const auto& old : journal.oldKit)
                if (places.kindIn (Root::aside, old) == Kind::file)
                    places.removeFile (Root::aside, old);

            for (const auto& name : folderNamesOf (journal.oldKit))
                places.removeEmptySlot (Root::aside, name);

            places.removeEmptyHidden (Root::aside);
        }

        // Moves the old kit aside and the new one in, flushes both to the disk, then removes the old kit. Safe to
        // run again on what a cut-off run left. With `allOrNothing` it stops at the first move that fails, or at a
        // new file that is neither staged nor in the folder, and answers false, leaving everything where it is for
        // `rollBack`.
        bool rollForward (Places& places, const Journal& journal, bool allOrNothing, std::vector<bool>* landed)
        {
            std::unordered_map<juce::String, juce::uint64> newInodes;

            for (size_t i = 0; i < journal.newKit.size(); ++i)
                newInodes.emplace (keyOf (journal.newKit[i]), journal.newInodes[i]);

            for (const auto& old : journal.oldKit)
            {
                // Aside already, gone, or something else of its name that is none of the kit's.
                if (places.kindIn (Root::aside, old) != Kind::absent || places.kindIn (Root::folder, old) != Kind::file)
                    continue;

                // The new file of the same name that has moved in already is not the old one.
                if (const auto isNew = newInodes.find (keyOf (old)); isNew != newInodes.end() && places.holdsNewFile (old, isNew->second))
                    continue;

                if (! places.moveFile (Root::folder, Root::aside, old))
                    return false;
            }

            for (size_t i = 0; i < journal.newKit.size(); ++i)
            {
                const auto& file = journal.newKit[i];
                // A staged file that has gone is in only when the export folder holds that very file.
                const auto in = places.kindIn (Root::staging, file) == Kind::file ? places.moveFile (Root::staging, Root::folder, file)
                                                                                  : places.holdsNewFile (file, journal.newInodes[i]);

                if (landed != nullptr)
                    (*landed)[i] = in;

                if (! in && allOrNothing)
                    return false;
            }

            // The new files were flushed in the staging folder; the folders they now lie in, and the ones they and
            // the old files left, reach the disk before any old file is removed.
            const auto newFolders = folderNamesOf (journal.newKit);
            const auto oldFolders = folderNamesOf (journal.oldKit);
            std::vector<std::pair<Root, juce::String>> touched;
            std::unordered_set<juce::String> seen;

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

            removeAside (places, journal);

            // A slot folder of the old kit that the new kit does not use goes when it holds nothing else.
            const std::unordered_set<juce::String> usedByNewKit (newFolders.begin(), newFolders.end());

            for (const auto& name : oldFolders)
                if (usedByNewKit.count (name) == 0)
                    places.removeEmptySlot (Root::folder, name);

            return true;
        }

        // Moves the new files that went in back into the staging folder and the old kit back from the side, and
        // removes the slot folders the replacement made when they are empty again. Safe to run again. False when
        // something could not go back: it stays where it is, and so does the aside folder.
        bool rollBack (Places& places, const Journal& journal)
        {
            bool whole = true;

            for (size_t i = 0; i < journal.newKit.size(); ++i)
            {
                const auto& file = journal.newKit[i];

                if (places.holdsNewFile (file, journal.newInodes[i]) && places.kindIn (Root::staging, file) == Kind::absent
                    && ! places.moveFile (Root::folder, Root::staging, file))
                    whole = false;
            }

            for (const auto& old : journal.oldKit)
                if (places.kindIn (Root::aside, old) != Kind::absent && ! places.moveFile (Root::aside, Root::folder, old))
                    whole = false;

            for (const auto& name : journal.madeFolders)
                places.removeEmptySlot (Root::folder, name);

            for (const auto& name : folderNamesOf (journal.oldKit))
                places.syncFolder (Root::folder, name);

            if (whole)
                removeAside (places, journal);   // only its emptied folders are left

            return whole;
        }

        bool hasCellTags (const juce::String& tags)   // "NN_rrNN.wav"
        {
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
        return base.isNotEmpty() && isKitFileName (fileName, slotFolderName, [&base] (const juce::String& b) { return b == base; });
    }

    bool isKitFileName (const juce::String& fileName, const juce::String& slotFolderName, const IsOwnBase& isOwnBase)
    {
        // base, "_", the slot folder's name, "_v", then "NN_rrNN.wav"
        constexpr int tagsLength = 11;
        const auto slotPart = "_" + slotFolderName + "_v";
        const auto baseLength = fileName.length() - tagsLength - slotPart.length();

        return slotFolderName.isNotEmpty()
            && baseLength > 0
            && hasCellTags (fileName.getLastCharacters (tagsLength))
            && fileName.substring (baseLength, baseLength + slotPart.length()) == slotPart
            && isOwnBase (fileName.substring (0, baseLength));
    }

    Folder Folder::open (const juce::File& path)
    {
        return { path, platform::FolderHandle::open (path) };
    }

    bool Folder::lock() const
    {
        return handle.lockExclusively() != platform::FolderHandle::Lock::heldElsewhere;
    }

    std::vector<KitFile> findKit (const Folder& folder, const IsOwnBase& isOwnBase)
    {
        std::vector<KitFile> kit;

        for (const auto& slotName : folder.handle.names())
        {
            if (! isSlotFolderName (slotName))
                continue;

            const auto slot = folder.handle.openFolderOrLink (slotName);

            for (const auto& name : slot.names())
                if (isKitFileName (name, slotName, isOwnBase) && slot.entry (name).kind == Kind::file)
                    kit.push_back ({ slotName, name });
        }

        return kit;
    }

    juce::StringArray foldersOnAnotherFileSystem (const Folder& folder, const juce::StringArray& folderNames)
    {
        juce::StringArray paths;

        for (const auto& name : folderNames)
            if (folder.handle.isOnAnotherFileSystem (name))
                paths.add (fullPath (folder, name));

        return paths;
    }

    juce::StringArray hiddenFolders (const Folder& folder)
    {
        juce::StringArray folders;

        for (const auto* hidden : { stagingFolderName, asideFolderName })
            if (folder.handle.entry (hidden).kind != Kind::absent)
                folders.add (fullPath (folder, hidden));

        return folders;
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

        if (places.staging.isOpen() && readJournal (places, isOwnBase, journal))
        {
            if (journal.phase == stagingPhase)
            {
                // Cut off while writing: the folder is as it was.
                clearStaging (places, journal.base, false);
            }
            else if (journal.phase == forwardPhase && rollForward (places, journal, true, nullptr))
            {
                clearStaging (places, journal.base, places.holdsHidden (Root::aside));
                recovery.interrupted = Interrupted::finished;
            }
            else if (journal.phase == backPhase)
            {
                // A replacement that had failed already: undone as its own export would have.
                const auto whole = rollBack (places, journal);
                clearStaging (places, journal.base, ! whole);
                recovery.interrupted = Interrupted::undone;
            }
            else
            {
                // A new kit that cannot be moved in whole: the old kit goes back, and what there is of the new one
                // stays staged where the summary points, never removed unseen.
                if (journal.phase != keptPhase)
                {
                    journal.phase = keptPhase;
                    writeJournal (places, journal);
                }

                rollBack (places, journal);
                recovery.interrupted = Interrupted::undone;
            }
        }
        else if (places.staging.isOpen() && places.staging.entry (journalName).kind == Kind::absent)
        {
            // Cut off before its journal was first written: at most the journal's draft is inside.
            if (places.staging.entry (journalDraftName).kind == Kind::file)
                places.removeFile (Root::staging, { {}, journalDraftName });

            places.removeEmptyHidden (Root::staging);
        }

        return recovery;
    }

    Swap::Swap (const Folder& exportFolder, const juce::String& baseName)
        : folder (exportFolder), base (baseName)
    {
    }

    bool Swap::beginStaging()
    {
        Places places (folder);

        if (places.holdsHidden (Root::staging) || ! places.makeHidden (Root::staging))
            return false;

        Journal journal;
        journal.phase = stagingPhase;
        journal.base = base;

        if (writeJournal (places, journal))
            return true;

        discardStaging();
        return false;
    }

    bool Swap::stageFile (const KitFile& file, const juce::MemoryBlock& content)
    {
        Places places (folder);
        const auto slot = places.makeSlot (Root::staging, file.folderName);

        if (! places.staging.isOpen() || ! slot.createFile (file.fileName, content))
            return false;

        reportStep ("sync", relativePath (Root::staging, file.folderName, file.fileName));
        return true;
    }

    Swap::Result Swap::replace (const std::vector<KitFile>& oldKit, const std::vector<KitFile>& staged)
    {
        Places places (folder);
        Result result;
        result.landed.assign (staged.size(), false);

        Journal journal;
        journal.phase = forwardPhase;
        journal.base = base;
        journal.oldKit = oldKit;
        journal.newKit = staged;

        for (const auto& file : staged)
            journal.newInodes.push_back (places.slotIn (Root::staging, file.folderName).entry (file.fileName).inode);

        const auto stagedFolders = folderNamesOf (staged);

        for (const auto& name : stagedFolders)
            if (folder.handle.entry (name).kind == Kind::absent)
                journal.madeFolders.add (name);

        // The staged files are flushed one by one; their folders follow before the journal says they are whole.
        for (const auto& name : stagedFolders)
            places.syncFolder (Root::staging, name);

        places.syncFolder (Root::staging);
        places.syncFolder (Root::folder);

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
            clearStaging (places, base, places.holdsHidden (Root::aside));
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
        Places places (folder);
        clearStaging (places, base, false);
    }

    std::function<void (const juce::String&)>& stepObserver()
    {
        static std::function<void (const juce::String&)> observer;
        return observer;
    }
}
