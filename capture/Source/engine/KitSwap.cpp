#include "KitSwap.h"

#include "XmlReader.h"
#include "platform/DurableFile.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <limits>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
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
        // Written by an earlier version after a failed recovery: the old kit was put back and the new one, whole,
        // stayed staged. Finished like a forward journal.
        constexpr const char* keptPhase = "kept";
        // What a cut-off export left cannot be told apart: its hidden folders move into the `leftovers` folder.
        constexpr const char* setAsidePhase = "set-aside";

        // The names of the two hidden folders inside a leftovers folder.
        constexpr const char* leftoversStagedName = "staged";
        constexpr const char* leftoversAsideName = "replaced";

        // The largest kit an export writes: a file per cell of the largest matrix in every slot. A journal names at
        // most that many new files and slot folders it made (each take may name its slots differently).
        constexpr int maxKitFiles = maxColumns * maxRows * maxSlots;
        // A file or folder name, in bytes, as common file systems take it; the journal's XML writes a byte as six
        // at most ("&quot;", or a character reference for a character of two bytes or more).
        constexpr size_t maxNameBytes = 255;
        // An entry: its tag, a folder and a file name, a size, a SHA-256 in hex and an earlier version's inode.
        constexpr size_t maxEntryBytes = 160 + 2 * 6 * maxNameBytes;
        constexpr size_t maxJournalBytes = 512 + 2 * 6 * maxNameBytes
                                         + ((size_t) maxEarlierKitFiles + 2 * (size_t) maxKitFiles) * maxEntryBytes;
        constexpr int sha256HexLength = 64;

        const xmlreader::Schema& journalSchema()
        {
            static const auto schema = []
            {
                xmlreader::Schema s;
                s.kind = "export journal";
                s.limits.maxBytes = maxJournalBytes;
                s.limits.maxDepth = 2;
                s.limits.maxElements = 1 + maxEarlierKitFiles + 2 * maxKitFiles;
                s.limits.maxAttributesPerElement = 12;
                s.limits.maxAttributeBytes = maxNameBytes;
                s.limits.maxDistinctNames = 48;
                // A later version's extra attributes are skipped; the ones read here are checked when read.
                s.elements = {
                    { journalTag, {}, {}, true },
                    { "OLD", { journalTag }, {}, true, false, maxEarlierKitFiles },
                    { "NEW", { journalTag }, {}, true, false, maxKitFiles },
                    { "MADE", { journalTag }, {}, true, false, maxKitFiles },
                };
                return s;
            }();

            return schema;
        }

        // A new file as its journal entry knows it.
        struct NewFile
        {
            KitFile file;
            juce::int64 size = -1;      // with `sha256`: what the file holds
            juce::String sha256;
            juce::uint64 inode = 0;     // an earlier version's journal: where the file lay
        };

        struct Journal
        {
            juce::String phase;
            juce::String base;
            juce::String leftovers;     // with the set-aside phase: the folder the leftovers go to

            // How the new files are known: by content; by inode (an earlier version, wrong after a copy); or by
            // where they lie only (the earliest version).
            enum class Form { content, inode, place };
            Form form = Form::content;

            std::vector<KitFile> oldKit;
            std::vector<NewFile> newKit;
            juce::StringArray madeFolders;   // slot folders the replacement makes in the export folder
        };

        // A name as the folder compares names.
        juce::String folded (const juce::String& name, bool ignoreCase)
        {
            return ignoreCase ? name.toLowerCase() : name;
        }

        juce::String keyOf (const KitFile& file, bool ignoreCase)
        {
            return folded (file.folderName + "/" + file.fileName, ignoreCase);
        }

        // Folder names in the order of their first file, each once.
        juce::StringArray folderNamesOf (const std::vector<KitFile>& files, bool ignoreCase)
        {
            juce::StringArray names;
            std::unordered_set<juce::String> seen;

            for (const auto& file : files)
                if (seen.insert (folded (file.folderName, ignoreCase)).second)
                    names.add (file.folderName);

            return names;
        }

        std::vector<KitFile> filesOf (const std::vector<NewFile>& files)
        {
            std::vector<KitFile> result;
            result.reserve (files.size());

            for (const auto& file : files)
                result.push_back (file.file);

            return result;
        }

        // OpenSSL's SHA-256 uses the processor's SHA instructions: hashing a whole kit costs a fraction of
        // writing it (JUCE's own SHA256 took longer than the export's file writing).
        juce::String sha256Of (const void* data, size_t size)
        {
            unsigned char digest[EVP_MAX_MD_SIZE] {};
            unsigned int length = 0;

            if (EVP_Digest (data, size, digest, &length, EVP_sha256(), nullptr) != 1)
                return {};

            return juce::String::toHexString (digest, (int) length, 0);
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

        // Whether the regular file `name` in `slot` holds `size` bytes with this SHA-256: read through a descriptor
        // opened without following a link or blocking, and only when its size matches.
        bool holdsContent (const FolderHandle& slot, const juce::String& name, juce::int64 size, const juce::String& sha256)
        {
            const auto entry = slot.entry (name);

            if (entry.kind != Kind::file || entry.size != size)
                return false;

            bool same = false;

            slot.readFile (name, [&] (int fd)
            {
                struct stat info {};

                if (::fstat (fd, &info) != 0 || (juce::int64) info.st_size != size)
                    return;

                juce::MemoryBlock bytes;

                if (! platform::readWholeFile (fd, (size_t) size, bytes))
                    return;

                same = sha256Of (bytes.getData(), bytes.getSize()) == sha256;
            });

            return same;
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

            bool holdsFile (Root root, const KitFile& file) const
            {
                return kindIn (root, file) == Kind::file;
            }

            bool holdsContentOf (Root root, const NewFile& file) const
            {
                return holdsContent (slotIn (root, file.file.folderName), file.file.fileName, file.size, file.sha256);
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

            if (journal.leftovers.isNotEmpty())
                root.setAttribute ("leftovers", journal.leftovers);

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

            for (const auto& file : journal.newKit)
            {
                auto* element = add ("NEW", file.file.folderName);
                element->setAttribute ("file", file.file.fileName);

                if (journal.form == Journal::Form::content)
                {
                    element->setAttribute ("size", juce::String (file.size));
                    element->setAttribute ("sha256", file.sha256);
                }
                else if (journal.form == Journal::Form::inode)
                {
                    element->setAttribute ("inode", juce::String (file.inode));
                }
            }

            for (const auto& name : journal.madeFolders)
                add ("MADE", name);

            for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
                root.prependChildElement (entry->release());

            const auto bytes = xmlwriter::toBytes (root, juce::XmlElement::TextFormat().singleLine());

            // A journal past the bounds or with a name the reader takes differently would leave the next export
            // unable to finish this one.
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

        bool parseNumber (const juce::String& text, juce::uint64& value)
        {
            if (text.isEmpty() || text.length() > 20 || ! text.containsOnly ("0123456789"))
                return false;

            value = 0;

            for (auto c : text)
            {
                const auto digit = (juce::uint64) (c - '0');

                if (value > (std::numeric_limits<juce::uint64>::max() - digit) / 10)
                    return false;

                value = value * 10 + digit;
            }

            return true;
        }

        bool isLeftoversName (const juce::String& name)
        {
            return name.startsWith (leftoversFolderPrefix) && name.length() > (int) std::strlen (leftoversFolderPrefix)
                && ! name.containsChar ('/') && name.getNumBytesAsUTF8() <= maxNameBytes;
        }

        // Reads a journal; false for anything an export into this folder would not have written: another layout,
        // a phase it does not know, a base it does not use, a slot folder it would not make, or a file that is not
        // a kit name of an own base (its new files: of the journal's base). New entries all carry a size and a
        // SHA-256, or (an earlier version) all an inode, or (the earliest) none of them.
        bool readJournal (const Places& places, const IsOwnBase& isOwnBase, Journal& journal)
        {
            xmlreader::FileResult result;

            if (! places.staging.readFile (journalName, [&result] (int fd) { result = xmlreader::readDescriptor (fd, journalSchema()); })
                || result.status != xmlreader::FileResult::Status::read || ! result.xml->hasTagName (journalTag))
                return false;

            const auto ignoreCase = places.folder.namesIgnoreCase;
            const auto& root = *result.xml;
            journal.phase = root.getStringAttribute ("phase");
            journal.base = root.getStringAttribute ("base");
            journal.leftovers = root.getStringAttribute ("leftovers");

            if (journal.base.isEmpty() || ! isOwnBase (journal.base)
                || ! juce::StringArray ({ stagingPhase, forwardPhase, backPhase, keptPhase, setAsidePhase }).contains (journal.phase)
                || (journal.phase == setAsidePhase && ! isLeftoversName (journal.leftovers)))
                return false;

            const auto isJournalBase = [&journal, ignoreCase] (const juce::String& base)
            {
                return ignoreCase ? base.equalsIgnoreCase (journal.base) : base == journal.base;
            };

            int withContent = 0, withInode = 0;
            // An export names each file once.
            std::unordered_set<juce::String> oldSeen, newSeen;

            for (auto* element : root.getChildIterator())
            {
                const auto folderName = element->getStringAttribute ("folder");
                const KitFile file { folderName, element->getStringAttribute ("file") };

                if (! isSlotFolderName (folderName))
                    return false;

                if (element->hasTagName ("MADE"))
                {
                    journal.madeFolders.add (folderName);
                }
                else if (element->hasTagName ("OLD") && isKitFileName (file.fileName, folderName, isOwnBase, ignoreCase)
                         && oldSeen.insert (keyOf (file, ignoreCase)).second)
                {
                    journal.oldKit.push_back (file);
                }
                else if (element->hasTagName ("NEW") && isKitFileName (file.fileName, folderName, isJournalBase, ignoreCase)
                         && newSeen.insert (keyOf (file, ignoreCase)).second)
                {
                    NewFile entry;
                    entry.file = file;
                    juce::uint64 number = 0;

                    if (element->hasAttribute ("size") || element->hasAttribute ("sha256"))
                    {
                        const auto sha = element->getStringAttribute ("sha256");

                        if (! parseNumber (element->getStringAttribute ("size"), number) || number > (juce::uint64) std::numeric_limits<juce::int64>::max()
                            || sha.length() != sha256HexLength || ! sha.containsOnly ("0123456789abcdef"))
                            return false;

                        entry.size = (juce::int64) number;
                        entry.sha256 = sha;
                        ++withContent;
                    }
                    else if (element->hasAttribute ("inode"))
                    {
                        if (! parseNumber (element->getStringAttribute ("inode"), entry.inode))
                            return false;

                        ++withInode;
                    }

                    journal.newKit.push_back (entry);
                }
                else
                {
                    return false;
                }
            }

            const auto newFiles = (int) journal.newKit.size();

            if (withContent == newFiles)
                journal.form = Journal::Form::content;
            else if (withInode == newFiles)
                journal.form = Journal::Form::inode;
            else if (withContent == 0 && withInode == 0)
                journal.form = Journal::Form::place;
            else
                return false;

            return true;
        }

        // Empties and removes the staging folder, down to what an export writes there. With `keepJournal` the
        // journal stays, for the next export to finish the job.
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
                    if (isKitFileName (name, slotName, base, places.folder.namesIgnoreCase) && slot.entry (name).kind == Kind::file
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

        // Removes the old files set aside, then the slot folders that held them and the aside folder when empty.
        void removeAside (Places& places, const Journal& journal)
        {
            for (const auto& old : journal.oldKit)
                if (places.holdsFile (Root::aside, old))
                    places.removeFile (Root::aside, old);

            places.removeEmptySlotsAndHidden (Root::aside);
        }

        // Which file of a journal's kit lies where, by the rules of the version that wrote the journal.
        struct Kit
        {
            Kit (Places& p, const Journal& j)
                : places (p), journal (j), ignoreCase (p.folder.namesIgnoreCase)
            {
                for (size_t i = 0; i < journal.newKit.size(); ++i)
                    newByKey.emplace (keyOf (journal.newKit[i].file, ignoreCase), i);

                for (size_t i = 0; i < journal.oldKit.size(); ++i)
                    oldByKey.emplace (keyOf (journal.oldKit[i], ignoreCase), i);
            }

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
                const auto old = oldByKey.find (keyOf (file.file, ignoreCase));
                return places.holdsFile (Root::folder, file.file) && ! isStaged (i)
                    && (old == oldByKey.end() || places.holdsFile (Root::aside, journal.oldKit[old->second]) || ! anyStaged());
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
                    const auto old = oldByKey.find (keyOf (file.file, ignoreCase));
                    const auto hasOld = old != oldByKey.end();

                    if (isStaged (i))
                    {
                        if (journal.form == Journal::Form::content && ! places.holdsContentOf (Root::staging, file))
                            return false;

                        // The folder holds the old file of its name or nothing there.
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
                    const auto isNew = newByKey.find (keyOf (file, ignoreCase));
                    const auto newIsIn = isNew != newByKey.end() && ! isStaged (isNew->second);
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

                    const auto old = oldByKey.find (keyOf (file, ignoreCase));

                    if (old == oldByKey.end() || ! places.holdsFile (Root::folder, file)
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

                    const auto isNew = newByKey.find (keyOf (old, ignoreCase));
                    const auto takenByNew = isNew != newByKey.end() && ! isStaged (isNew->second) && isNewInFolder (isNew->second);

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
            std::unordered_map<juce::String, size_t> newByKey, oldByKey;
        };

        // Moves the old kit aside and the new one in, flushes both to the disk, then removes the old kit. Safe to
        // run again on what a cut-off run left. With `allOrNothing` it stops at the first move that fails, or at a
        // new file that is neither staged nor in the folder, and answers false, leaving everything where it is for
        // `rollBack`.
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
                if (const auto isNew = kit.newByKey.find (keyOf (old, kit.ignoreCase)); isNew != kit.newByKey.end() && ! kit.isStaged (isNew->second)
                    && kit.isNewInFolder (isNew->second))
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
            const auto newFolders = folderNamesOf (filesOf (journal.newKit), kit.ignoreCase);
            const auto oldFolders = folderNamesOf (journal.oldKit, kit.ignoreCase);
            std::vector<std::pair<Root, juce::String>> touched;
            std::unordered_set<juce::String> seen;

            const auto touch = [&] (Root root, const juce::String& name)
            {
                if (seen.insert (folded (relativePath (root, name), kit.ignoreCase)).second)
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
            std::unordered_set<juce::String> usedByNewKit;

            for (const auto& name : newFolders)
                usedByNewKit.insert (folded (name, kit.ignoreCase));

            for (const auto& name : oldFolders)
                if (usedByNewKit.count (folded (name, kit.ignoreCase)) == 0)
                    places.removeEmptySlot (Root::folder, name);

            return true;
        }

        // Moves the new files that went in back into the staging folder and the old kit back from the side, and
        // removes the slot folders the replacement made when they are empty again: only a folder whose new files
        // are back in the staging folder, whole, so a journal made by hand removes no folder of the user's. Safe to
        // run again. False when something could not go back: it stays where it is, and so does the aside folder.
        bool rollBack (Kit& kit)
        {
            auto& places = kit.places;
            const auto& journal = kit.journal;
            bool whole = true;

            for (size_t i = 0; i < journal.newKit.size(); ++i)
            {
                const auto& file = journal.newKit[i].file;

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

            for (const auto& name : folderNamesOf (journal.oldKit, kit.ignoreCase))
                places.syncFolder (Root::folder, name);

            if (whole)
                removeAside (places, journal);   // only its emptied folders are left

            return whole;
        }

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
        // the journal first so that a kill on the way ends in the same folder. Nothing visible changes, and nothing
        // is removed. False when a step failed: the journal then says where the rest goes.
        bool setAside (Places& places, Journal journal, juce::String& leftoversPath)
        {
            if (journal.phase != setAsidePhase)
            {
                journal.phase = setAsidePhase;
                journal.leftovers = freeLeftoversName (places.folder);

                if (! writeJournal (places, journal))
                    return false;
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

    bool isKitFileName (const juce::String& fileName, const juce::String& slotFolderName, const juce::String& base, bool ignoreCase)
    {
        return base.isNotEmpty()
            && isKitFileName (fileName, slotFolderName,
                              [&base, ignoreCase] (const juce::String& b) { return ignoreCase ? b.equalsIgnoreCase (base) : b == base; },
                              ignoreCase);
    }

    bool isKitFileName (const juce::String& fileName, const juce::String& slotFolderName, const IsOwnBase& isOwnBase, bool ignoreCase)
    {
        // base, "_", the slot folder's name, "_v", then "NN_rrNN.wav"
        constexpr int tagsLength = 11;
        const auto slotPart = "_" + slotFolderName + "_v";
        const auto baseLength = fileName.length() - tagsLength - slotPart.length();
        const auto tags = fileName.getLastCharacters (tagsLength);
        const auto slotPartThere = fileName.substring (baseLength, baseLength + slotPart.length());

        return slotFolderName.isNotEmpty()
            && baseLength > 0
            && hasCellTags (ignoreCase ? tags.toLowerCase() : tags)
            && (ignoreCase ? slotPartThere.equalsIgnoreCase (slotPart) : slotPartThere == slotPart)
            && isOwnBase (fileName.substring (0, baseLength));
    }

    Folder Folder::open (const juce::File& path)
    {
        Folder folder { path, platform::FolderHandle::open (path) };
        const auto& override = namesIgnoreCaseOverride();
        folder.namesIgnoreCase = override.has_value() ? *override : folder.handle.namesIgnoreCase();
        return folder;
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
                if (isKitFileName (name, slotName, isOwnBase, folder.namesIgnoreCase) && slot.entry (name).kind == Kind::file)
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

        if (places.staging.isOpen() && readJournal (places, isOwnBase, journal))
        {
            Kit kit (places, journal);

            if (journal.phase == stagingPhase)
            {
                // Cut off while writing: the folder is as it was.
                clearStaging (places, journal.base, false);
            }
            else if (journal.phase == setAsidePhase || ! kit.isWhereItSays())
            {
                // Files changed or gone since, or an earlier version's journal whose files are not where it says:
                // nothing visible is touched, and what the export left goes where the summary names it.
                if (setAside (places, journal, recovery.setAsideFolder))
                    recovery.interrupted = Interrupted::setAside;
                else
                    recovery.failed = true;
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

        // An aside folder that a failed removal left with nothing but empty slot folders goes too.
        if (! places.holdsHidden (Root::staging) && places.holdsHidden (Root::aside))
            places.removeEmptySlotsAndHidden (Root::aside);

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

    bool Swap::stageFile (const KitFile& file, juce::MemoryBlock content)
    {
        Places places (folder);
        const auto slot = places.makeSlot (Root::staging, file.folderName);

        if (! places.staging.isOpen())
            return false;

        // Known by what it holds, from the bytes in memory: the file on the disk is only read in a recovery. The
        // hash runs beside this file's write and the next file's encoding, so it adds next to nothing to an export.
        collectPendingHash();
        const auto bytes = std::make_shared<const juce::MemoryBlock> (std::move (content));
        auto sha256 = std::async (std::launch::async, [bytes] { return sha256Of (bytes->getData(), bytes->getSize()); });

        if (! slot.createFile (file.fileName, *bytes))
            return false;

        pendingHash = { keyOf (file, false), (juce::int64) bytes->getSize(), std::move (sha256) };
        reportStep ("sync", relativePath (Root::staging, file.folderName, file.fileName));
        return true;
    }

    void Swap::collectPendingHash()
    {
        if (pendingHash.sha256.valid())
            stagedContent[pendingHash.key] = { pendingHash.size, pendingHash.sha256.get() };
    }

    Swap::Result Swap::replace (const std::vector<KitFile>& oldKit, const std::vector<KitFile>& staged)
    {
        Places places (folder);
        Result result;
        result.landed.assign (staged.size(), false);
        collectPendingHash();

        Journal journal;
        journal.phase = forwardPhase;
        journal.base = base;
        journal.oldKit = oldKit;

        for (const auto& file : staged)
        {
            const auto content = stagedContent.find (keyOf (file, false));
            jassert (content != stagedContent.end());
            NewFile entry;
            entry.file = file;

            if (content != stagedContent.end())
                std::tie (entry.size, entry.sha256) = content->second;

            journal.newKit.push_back (entry);
        }

        const auto stagedFolders = folderNamesOf (staged, folder.namesIgnoreCase);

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
            result.journalNotWritten = true;
            return result;
        }

        Kit kit (places, journal);

        if (rollForward (kit, ! oldKit.empty(), &result.landed))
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

            const auto whole = rollBack (kit);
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

    std::optional<bool>& namesIgnoreCaseOverride()
    {
        static std::optional<bool> override;
        return override;
    }
}
