#include "KitSwap.h"

#include "KitSwapContent.h"
#include "KitSwapKit.h"
#include "KitSwapMoves.h"

#include <cerrno>
#include <future>
#include <tuple>
#include <unordered_map>

namespace KitSwap
{
    using namespace detail;

    namespace
    {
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
        return base.isNotEmpty()
            && isKitFileName (fileName, slotFolderName, [&base] (const juce::String& b) { return b == base; });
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
        Folder folder { path, platform::FolderHandle::open (path), platform::FolderHandle::open (path.getParentDirectory()), path.getFileName(), false, {} };
        const auto listing = folder.parent.names();
        platform::SpellingAnswers answers;
        const auto spelling = folder.parent.spellingOf (folder.listedName, { listing.begin(), listing.end() }, answers);

        if (spelling.answer == platform::FolderHandle::Spelling::Answer::otherSpelling && folder.parent.leadsTo (spelling.listed, folder.handle))
            folder.listedName = spelling.listed;

        return folder;
    }

    bool Folder::isNamed (const juce::String& name) const
    {
        return name == listedName || name == path.getFileName() || parent.leadsTo (name, handle);
    }

    juce::String cutToBytes (const juce::String& name, int maxBytes)
    {
        const auto start = name.getCharPointer();
        auto end = start;

        while (! end.isEmpty())
        {
            auto next = end;
            ++next;

            if (next.getAddress() - start.getAddress() > maxBytes)
                break;

            end = next;
        }

        return juce::String (start, end);
    }

    bool isCutOfBase (const juce::String& candidate, const juce::String& base)
    {
        const auto candidateBytes = (int) candidate.getNumBytesAsUTF8();

        return candidateBytes <= (int) base.getNumBytesAsUTF8()
            && candidateBytes >= (int) cutToBytes (base, minBaseCutBytes).getNumBytesAsUTF8()
            && cutToBytes (base, candidateBytes) == candidate;
    }

    std::vector<KitFile> findKit (const Folder& folder, const IsOwnBase& isOwnBase)
    {
        std::vector<KitFile> kit;

        for (const auto& slotName : folder.handle.names())
        {
            if (! isSlotFolderName (slotName))
                continue;

            const auto slot = folder.handle.openFolderOrLink (slotName);

            // Other spellings of this slot folder met in its files' names, and whether the file system takes them
            // for it.
            std::unordered_map<juce::String, bool> spellings;

            for (const auto& name : slot.names())
            {
                if (isKitFileName (name, slotName, isOwnBase))
                {
                    if (slot.entry (name).kind == Kind::file)
                        kit.push_back ({ slotName, name });

                    continue;
                }

                // base, "_", a spelling of the slot folder, "_vNN_rrNN.wav": each split at an underscore tried.
                constexpr int suffixLength = 13;

                if (name.length() <= suffixLength || ! name.substring (name.length() - suffixLength).startsWith ("_v")
                    || ! hasCellTags (name.getLastCharacters (suffixLength - 2)))
                    continue;

                const auto front = name.dropLastCharacters (suffixLength);

                for (auto at = front.lastIndexOfChar ('_'); at > 0; at = front.substring (0, at).lastIndexOfChar ('_'))
                {
                    const auto spelled = front.substring (at + 1);

                    if (spelled == slotName || ! isSlotFolderName (spelled) || ! isOwnBase (front.substring (0, at)))
                        continue;

                    auto known = spellings.find (spelled);

                    if (known == spellings.end())
                        known = spellings.emplace (spelled, folder.handle.leadsTo (spelled, slot)).first;

                    if (known->second && slot.entry (name).kind == Kind::file)
                    {
                        kit.push_back ({ spelled, name });
                        break;
                    }
                }
            }
        }

        return kit;
    }

    void removeLeftoverCaseProbes (const Folder& folder)
    {
        // (the user's slot folder may be a link; one in a hidden folder is never followed)
        const auto tidy = [] (const platform::FolderHandle& place, bool isHidden)
        {
            place.removeLeftoverCaseProbes();

            for (const auto& name : place.names())
                if (isSlotFolderName (name))
                    (isHidden ? place.openFolder (name) : place.openFolderOrLink (name)).removeLeftoverCaseProbes();
        };

        tidy (folder.handle, false);

        for (const auto* hidden : { stagingFolderName, asideFolderName })
            if (folder.handle.entry (hidden).kind == Kind::folder)
                tidy (folder.handle.openFolder (hidden), true);
    }

    juce::StringArray foldersOnAnotherFileSystem (const Folder& folder, const juce::StringArray& folderNames)
    {
        juce::StringArray paths;

        for (const auto& name : folderNames)
            if (folder.handle.isOnAnotherFileSystem (name))
                paths.add (fullPath (folder, name));

        return paths;
    }

    Swap::Swap (const Folder& exportFolder, const juce::String& baseName)
        : folder (exportFolder), base (baseName)
    {
    }

    bool Swap::beginStaging()
    {
        Places places (folder);

        if (places.holdsHidden (Root::staging))
            return false;

        if (! places.makeHidden (Root::staging))
        {
            noteWhyItFailed (places);
            return false;
        }

        Journal journal;
        journal.phase = stagingPhase;
        journal.base = base;

        if (writeJournal (places, journal))
            return true;

        noteWhyItFailed (places);
        discardStaging();
        return false;
    }

    bool Swap::stageFile (const KitFile& file, juce::MemoryBlock content)
    {
        Places places (folder);
        const auto& slot = places.makeSlot (Root::staging, file.folderName);

        if (! places.staging.isOpen() || ! slot.isOpen())
        {
            noteWhyItFailed (places);
            return false;
        }

        // Known by what it holds, from the bytes in memory: the file on the disk is only read in a recovery. The
        // hash runs beside this file's write and the next file's encoding, so it adds next to nothing to an export.
        collectPendingHash();
        const auto bytes = std::make_shared<const juce::MemoryBlock> (std::move (content));
        auto sha256 = std::async (std::launch::async, [bytes] { return sha256Of (bytes->getData(), bytes->getSize()); });

        if (! slot.createFile (file.fileName, *bytes))
        {
            places.noteFailure();
            noteWhyItFailed (places);
            return false;
        }

        pendingHash = { keyOf (file), (juce::int64) bytes->getSize(), std::move (sha256) };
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
        // Only where the old files lie: a recovery moves them, never removes one, so nothing of them is read here.
        journal.oldKit = oldKit;

        for (const auto& file : staged)
        {
            const auto content = stagedContent.find (keyOf (file));
            jassert (content != stagedContent.end());
            NewFile entry;
            entry.file = file;

            if (content != stagedContent.end())
                std::tie (entry.size, entry.sha256) = content->second;

            journal.newKit.push_back (entry);
        }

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
            noteWhyItFailed (places);
            discardStaging();
            result.keptOldKit = ! oldKit.empty();
            result.journalNotWritten = true;
            return result;
        }

        Kit kit (places, journal);
        kit.live = true;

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

        // (a slot folder refused for room fails the move into it, which says something else)
        noteWhyItFailed (places);
        return result;
    }

    void Swap::noteWhyItFailed (const detail::Places& places)
    {
        // As the file system said it at the step it refused, never guessed from the free space left.
        fullDisk = fullDisk || places.metFullDisk;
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

    std::function<void (const juce::String&)>& contentReadObserver()
    {
        static std::function<void (const juce::String&)> observer;
        return observer;
    }
}
