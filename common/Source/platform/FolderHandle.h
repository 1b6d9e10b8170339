#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <functional>
#include <unordered_set>

namespace platform
{
    // A folder held by an open descriptor. Everything below it is reached through the descriptor one name at a
    // time (openat, renameat, unlinkat), so a link or a folder swapped in on the way never redirects what is done,
    // and an entry is taken for what it is, never for what a link of its name points to. The descriptor closes
    // with the handle, which also drops a lock taken through it, and never passes to a program started meanwhile.
    // How the other spelling of `name` answers (see FolderHandle::namesIgnoreCase): 1 when it leads to an entry
    // that `listed` (the folder's names) does not hold under it, 0 when it leads nowhere or `listed` holds it too,
    // -1 when the name has no other spelling. `exists` looks a name up in the folder.
    int caseFoldingOf (const juce::String& name, const std::unordered_set<juce::String>& listed,
                       const std::function<bool (const juce::String&)>& exists);

    class FolderHandle
    {
    public:
        FolderHandle() = default;
        ~FolderHandle();
        FolderHandle (FolderHandle&&) noexcept;
        FolderHandle& operator= (FolderHandle&&) noexcept;

        // The folder at `path`, links in the path followed (the folder the user chose). Not open when it is none.
        static FolderHandle open (const juce::File& path);

        bool isOpen() const noexcept { return fd >= 0; }

        // The sub-folder `name`, only when it is a real folder: a link of that name is refused, not followed.
        FolderHandle openFolder (const juce::String& name) const;

        // The sub-folder `name`, or the folder a link of that name points to (the user's own folder may be one).
        FolderHandle openFolderOrLink (const juce::String& name) const;

        enum class Kind
        {
            absent,
            folder,   // a real folder
            file,     // a regular file
            link,     // a symbolic link, whatever it points to
            other     // a FIFO, a device, a socket, or an entry whose status cannot be read
        };

        struct Entry
        {
            Kind kind = Kind::absent;
            bool ownedByThisUser = false;
            juce::uint64 inode = 0;   // the same for the file under every name a rename gives it
            juce::int64 size = 0;     // of a regular file, in bytes
        };

        // The entry `name` itself, a link not followed.
        Entry entry (const juce::String& name) const;

        // Whether names that differ only in case (A-Z, a-z and the like) lead to the same entry here, as on exFAT or
        // vfat: the other spelling of an entry's name, looked up by name, is found though the folder does not list
        // it. Probed on an entry of the folder with letters in its name, else on a probe folder made and removed
        // (`caseProbePrefix` and the process number; one a kill left is removed by the next probe, when empty).
        bool namesIgnoreCase() const;
        static constexpr const char* caseProbePrefix = ".pendrel-case-probe-";

        // Whether `name` is or leads to a folder on another file system than this one (a link is followed: a
        // rename into or out of what it names cannot cross file systems).
        bool isOnAnotherFileSystem (const juce::String& name) const;

        // The names of the entries, those that are well-formed UTF-8 (the others cannot be named in juce::String).
        juce::StringArray names() const;

        bool makeFolder (const juce::String& name) const;

        // Renames `name` to `newName` in `destination`, never over an existing entry (a dangling link included).
        bool move (const juce::String& name, const FolderHandle& destination, const juce::String& newName) const;

        // Renames `name` over `newName` in this folder, replacing it when it exists.
        bool replace (const juce::String& name, const juce::String& newName) const;

        // Removes the entry `name` when it is no folder (a link goes, not what it points to).
        bool removeFile (const juce::String& name) const;

        // Removes the sub-folder `name` when it is a real, empty folder.
        bool removeFolder (const juce::String& name) const;

        // Flushes the folder's entries to the disk. False when the file system cannot (some cannot flush a folder).
        bool sync() const;

        // Creates the file `name`, which must not exist (not even as a dangling link), holding `content`, flushed
        // to the disk and read back. False when it cannot be made or the disk does not give back the bytes; a file
        // made but not complete is removed again.
        bool createFile (const juce::String& name, const juce::MemoryBlock& content) const;

        // Hands `read` the regular file `name`, opened for reading: never through a link and never blocking (a
        // FIFO or a device is refused, checked on the open descriptor), closed afterwards. False when it is none.
        bool readFile (const juce::String& name, const std::function<void (int descriptor)>& read) const;

        // An exclusive advisory lock (flock) on the folder, taken without waiting. It belongs to this handle's open
        // descriptor: another handle on the same folder, in this process or another, cannot take it meanwhile. It
        // goes with the handle, and with a process that is killed.
        enum class Lock
        {
            taken,
            heldElsewhere,
            unsupported   // the file system takes no such lock (flock on some network file systems)
        };

        Lock lockExclusively() const;

    private:
        explicit FolderHandle (int descriptor) noexcept : fd (descriptor) {}
        void removeLeftoverCaseProbes (const juce::StringArray& listing) const;
        FolderHandle openChild (const juce::String& name, int flags) const;

        int fd = -1;

        JUCE_DECLARE_NON_COPYABLE (FolderHandle)
    };
}
