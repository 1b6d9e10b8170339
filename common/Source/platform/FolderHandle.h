#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include "SpellingAnswers.h"

#include <functional>
#include <optional>
#include <unordered_set>

namespace platform
{
    // A folder held by an open descriptor. Everything below it is reached through the descriptor one name at a
    // time (openat, renameat, unlinkat), so a link or a folder swapped in on the way never redirects what is done,
    // and an entry is taken for what it is, never for what a link of its name points to. The descriptor closes
    // with the handle, which also drops a lock taken through it, and never passes to a program started meanwhile.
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

        // Another handle on the same open folder (a duplicated descriptor), for a holder that outlives this one.
        FolderHandle duplicate() const;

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

        // Whether anything lies under `name` as the file system itself says now: its status asked past what the
        // kernel's cache still holds of an entry just renamed or removed under another spelling (exFAT through FUSE
        // keeps one a second, and `entry` still finds it). A rename to such a name looks past that cache itself.
        bool isThereNow (const juce::String& name) const;

        // How the folder answers for `name` now, asked of the file system, never predicted from the letters: a file
        // system that ignores case (exFAT, vfat, ext4's casefold) takes other spellings for one entry, each letter as
        // its own tables say. `listing` is the folder's names as it lists them.
        struct Spelling
        {
            enum class Answer
            {
                absent,          // no entry
                asListed,        // the entry the folder lists under exactly these bytes
                otherSpelling,   // the entry the folder lists as `listed`
                unknown,         // an entry it lists under another spelling that cannot be told (several alike)
                notListed        // an entry like none the folder lists: what a file system's cache still holds of
                                 // one just renamed or removed under another spelling (FUSE keeps it a second)
            };

            Answer answer = Answer::absent;
            juce::String listed;
        };

        // The entry is known by its inode where the file system keeps one per entry; exFAT through FUSE gives each
        // spelling a number of its own, so there the file system is asked which listed name it takes for this one,
        // in a probe folder: a folder's by a probe made in it and looked up through the listed names, a file's
        // among the listed ones alike in type and size by making its name in a probe folder beside it and looking
        // up the listed names there. Each pair is asked once and kept in `answers` (the listed names likeliest to
        // be it asked first, until one is it).
        Spelling spellingOf (const juce::String& name, const std::unordered_set<juce::String>& listing, SpellingAnswers& answers) const;

        // Whether `name` here is `folder` itself, under any spelling the file system takes for it.
        bool leadsTo (const juce::String& name, const FolderHandle& folder) const;

        // Probe folders are named so (the prefix, the process number, a dash and a count; an earlier version's has no
        // count). A probe holds at most one empty folder, for as long as it asks.
        static constexpr const char* caseProbePrefix = ".pendrel-case-probe-";

        // Removes the probe folders a kill left here: exactly a probe's name, of a process that no longer runs, a
        // real folder of this user's, empty or holding one empty real folder (what a probe makes). Anything else of
        // such a name stays as it is, and so does everything in it. A keeper's first probe in a folder does it there.
        void removeLeftoverCaseProbes() const;

        // How many probe folders this process has made: what a test or a benchmark counts.
        static juce::uint32 caseProbesMade() noexcept;

        // Whether `name` is or leads to a folder on another file system than this one (a link is followed: a
        // rename into or out of what it names cannot cross file systems).
        bool isOnAnotherFileSystem (const juce::String& name) const;

        // What the file system allocates at least for a file or a folder on its disk, in bytes (a cluster on exFAT, a
        // block on ext4), as it reports it (statvfs); 1 when it says nothing.
        juce::int64 allocationUnit() const;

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
        // to the disk and read back. False when it cannot be made or the disk does not give back the bytes (errno
        // then says why the system refused it: ENOSPC for a full disk); a file made but not complete is removed again.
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

        // Which of `names` here holds, as its entry, the probe folder made in `probed` (the folder itself), asked
        // in that order: its index, -1 for none, nothing when no probe could be made.
        std::optional<int> whichHoldsProbeOf (const juce::StringArray& names, const FolderHandle& probed) const;

        // Which of `names` the file system takes for the name `made` here: `made` is made in a probe folder inside
        // this one (which folds names as this one does) and each of `names` looked up there, in that order. Its
        // index, -1 for none, nothing when no probe could be made.
        std::optional<int> whichIsNamed (const juce::String& made, const juce::StringArray& names) const;
        FolderHandle openChild (const juce::String& name, int flags) const;

        int fd = -1;

        JUCE_DECLARE_NON_COPYABLE (FolderHandle)
    };
}
