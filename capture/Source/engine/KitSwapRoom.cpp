#include "KitSwap.h"

#include "KitSwapJournal.h"

#include <unordered_map>
#include <unordered_set>

// What an export takes on the disk: the file system allocates whole units (clusters, blocks), so the bytes of a
// kit of small files say little of the room it needs on a stick formatted with large clusters.
namespace KitSwap
{
    namespace
    {
        // The most a folder entry of a name takes on the common file systems: exFAT's entry set (a file entry, a
        // stream entry and one entry of 32 bytes per 15 characters) is the largest of them.
        juce::int64 entryBytes (const juce::String& name)
        {
            return 32 * (2 + ((juce::int64) name.getNumBytesAsUTF8() + 14) / 15);
        }

        // A journal entry of a file, as the journal writes it at most (escapes aside): its tag, names, size and hash.
        juce::int64 journalEntryBytes (const KitFile& file)
        {
            return 160 + (juce::int64) file.folderName.getNumBytesAsUTF8() + (juce::int64) file.fileName.getNumBytesAsUTF8();
        }
    }

    juce::int64 roomNeeded (const Folder& folder, const std::vector<SizedFile>& newFiles, const std::vector<KitFile>& oldKit)
    {
        const auto unit = juce::jmax ((juce::int64) 1, folder.handle.allocationUnit());
        const auto allocated = [unit] (juce::int64 bytes) { return (juce::jmax ((juce::int64) 0, bytes) + unit - 1) / unit * unit; };

        // A folder takes its entries' room, and at least one unit even when empty.
        const auto folderOf = [&] (const juce::StringArray& names)
        {
            juce::int64 bytes = 0;

            for (const auto& name : names)
                bytes += entryBytes (name);

            return juce::jmax (unit, allocated (bytes));
        };

        // The entries of each slot folder, by its name.
        const auto bySlot = [] (const std::vector<KitFile>& files)
        {
            std::vector<std::pair<juce::String, juce::StringArray>> slots;
            std::unordered_map<juce::String, size_t> at;

            for (const auto& file : files)
            {
                auto found = at.find (file.folderName);

                if (found == at.end())
                {
                    found = at.emplace (file.folderName, slots.size()).first;
                    slots.push_back ({ file.folderName, {} });
                }

                slots[found->second].second.add (file.fileName);
            }

            return slots;
        };

        std::vector<KitFile> staged;
        juce::int64 journalBytes = 256;
        juce::int64 total = allocated (Folder::lockFileBytes);   // the lock file

        for (const auto& file : newFiles)
        {
            staged.push_back (file.file);
            total += allocated (file.bytes);
            journalBytes += journalEntryBytes (file.file);
        }

        for (const auto& file : oldKit)
            journalBytes += journalEntryBytes (file);

        // The staging folder: its slot folders, the journal and the draft that replaces it.
        const auto stagedSlots = bySlot (staged);
        juce::StringArray stagingEntries { detail::journalName, detail::journalDraftName };

        for (const auto& [name, files] : stagedSlots)
        {
            stagingEntries.add (name);
            total += folderOf (files);
        }

        total += folderOf (stagingEntries) + 2 * allocated (journalBytes);

        // Slot folders that the new kit lands in and that are not there yet.
        for (const auto& [name, files] : stagedSlots)
            if (folder.handle.entry (name).kind == platform::FolderHandle::Kind::absent)
                total += folderOf (files);

        // The kit it replaces is moved aside (a rename: its files take no more room), into folders made for it.
        if (! oldKit.empty())
        {
            juce::StringArray asideEntries;

            for (const auto& [name, files] : bySlot (oldKit))
            {
                asideEntries.add (name);
                total += folderOf (files);
            }

            total += folderOf (asideEntries);
        }

        return total;
    }
}
