#pragma once

#include <juce_core/juce_core.h>

#include "platform/FolderHandle.h"

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// How an export replaces the kit in its folder as a whole. The new kit is written into a hidden staging folder
// inside the chosen one and flushed to the disk; a journal there records how far the replacement got, so that the
// next export into the folder finishes (or undoes) one that a kill or a power loss cut off. Only names an export
// writes are ever moved or removed: kit files (base, "_", slot folder, tags, ".wav", directly in a slot folder),
// the two hidden folders, the journal, and slot folders that held only kit files or that the swap made itself.
// Everything below the export folder is reached through its open descriptor, and what lies in the hidden folders is
// used only when it is a real folder or a regular file of this user's: a link there is never followed.
// The journal knows each new file by its size and SHA-256, never by where it lies on the disk: a copy of the
// folder, a move to another disk or a remount changes inode numbers, not what the files hold.
namespace KitSwap
{
    namespace detail { struct Places; }

    // Fixed names, so that a later export finds what a cut-off one left.
    constexpr const char* stagingFolderName = ".pendrel-export";
    constexpr const char* asideFolderName = ".pendrel-replaced";

    // Where a cut-off export's leftovers go when the next export cannot tell what they are: one hidden folder per
    // cut-off export (the prefix and a time), holding the two hidden folders as "staged" and "replaced". Neither a
    // later export nor the plug-in takes anything in it for kit files.
    constexpr const char* leftoversFolderPrefix = ".pendrel-cut-off-export-";

    // The tags an export writes: "_v01" to "_v12" (velocity columns) and "_rr01" to "_rr05" (round-robin rows).
    constexpr int maxColumns = 12;
    constexpr int maxRows = 5;

    // The slots one take holds at most.
    constexpr int maxSlots = 5;

    // The largest file an export writes: the longest take (the capture's five seconds) at the highest rate JUCE
    // offers a device (768 kHz), a stereo slot at 24 bits, and the WAV header. An export writes no larger file, and
    // the recovery takes a larger one for none of an export's without reading it.
    constexpr int maxTakeSeconds = 5;
    constexpr int maxSampleRate = 768000;
    constexpr juce::int64 maxWavHeaderBytes = 1024;
    constexpr juce::int64 maxKitFileBytes = (juce::int64) maxTakeSeconds * maxSampleRate * 2 * 3 + maxWavHeaderBytes;

    // The shortest cut of a long base name that an export uses: a cut-off export's kit of another base (the folder
    // renamed since) is known by that base and its cuts no shorter than this.
    constexpr int minBaseCutBytes = 120;

    // The room a file name leaves for the base, "_" and the slot folder's name (255 bytes less "_vNN_rrNN.wav" and
    // "_"): a long base is cut to what the kit's longest slot folder name leaves of it, never below the share above.
    constexpr int maxNamePairBytes = 241;

    // The longest start of `name` that takes at most `maxBytes` bytes in UTF-8, cut between characters: how an
    // export cuts a long base name.
    juce::String cutToBytes (const juce::String& name, int maxBytes);

    // Whether `candidate` is `base` or a cut of it that an export writes: `cutToBytes` at `minBaseCutBytes` or more
    // (a base of characters of several bytes is cut below that), never a lengthened one.
    bool isCutOfBase (const juce::String& candidate, const juce::String& base);

    // Files with a kit's names that one replacement moves aside at most (two kits of one name merged into a folder
    // hold more than one export writes). An export into a folder holding more refuses before writing.
    constexpr int maxEarlierKitFiles = 100000;

    // One file of a kit: its slot folder and its name, relative to the export folder.
    struct KitFile
    {
        juce::String folderName;
        juce::String fileName;

        bool operator== (const KitFile& other) const { return folderName == other.folderName && fileName == other.fileName; }
    };

    // Whether a base name is one that exports into the folder use (a long folder name is cut in more than one way).
    using IsOwnBase = std::function<bool (const juce::String&)>;

    // Whether an export could name a slot folder so: one visible entry that stays inside its folder ("." and ".."
    // would climb out, and JUCE reads a leading "~" as a home folder).
    bool isSlotFolderName (const juce::String& name);

    // The name an export with base name `base` gives the file of a cell (0-based column and row) in a slot folder.
    juce::String kitFileName (const juce::String& base, const juce::String& slotFolderName, int column, int row);

    // Whether `fileName`, directly in the slot folder `slotFolderName`, is a name that `kitFileName` gives for
    // exactly this base name and slot folder and some cell, byte for byte.
    bool isKitFileName (const juce::String& fileName, const juce::String& slotFolderName, const juce::String& base);

    // The same for any base name that `isOwnBase` accepts.
    bool isKitFileName (const juce::String& fileName, const juce::String& slotFolderName, const IsOwnBase& isOwnBase);

    // The export folder, held open for one export: every step below it goes through this descriptor, and its lock
    // keeps a second export out of the folder until this one ends.
    struct Folder
    {
        juce::File path;
        platform::FolderHandle handle;

        // The folder it lies in, and the export folder's name as that folder lists it: on a file system that
        // ignores case the name typed in the chooser may be another spelling of it.
        platform::FolderHandle parent;
        juce::String listedName;

        static Folder open (const juce::File& path);

        // Whether `name`, in the folder it lies in, is this folder (asked of the file system: any spelling it takes).
        bool isNamed (const juce::String& name) const;

        // Takes the folder's lock for this export, held until this `Folder` goes. False when another export into
        // the folder, of this process or another, holds it, under whichever spelling it was typed and whatever its
        // environment; or when the disk has no room for the lock file (`lockMetFullDisk`). A file system that takes
        // no such lock is exported into without one.
        bool lock() const;

        // Lets the lock go before this `Folder` does (its lock file with it).
        void unlock() const { held.reset(); }

        // The last `lock` was refused because the file system had no room for the lock file (ENOSPC, EDQUOT).
        mutable bool lockMetFullDisk = false;

        // Inside the folder while an export holds it, made by the file system's own exclusive create (one file under
        // every spelling of the folder): a record of the process that holds it (its boot, number and start time)
        // and a token of the export. Removed when the export ends; one whose process no longer runs is taken over
        // by the next export. A file of this name that holds no such record is none of an export's and stays: the
        // exports then use the next of `lockFileName`-2 to -8, each in that order.
        static constexpr const char* lockFileName = ".pendrel-export-lock";

        // The most a lock file holds.
        static constexpr int lockFileBytes = 256;

        class Held;
        mutable std::shared_ptr<const Held> held;
    };

    // The kit in the folder of any base that `isOwnBase` accepts: regular files with kit names directly in its
    // visible sub-folders (a link of a kit's name is none of an export's). A file whose name spells its slot folder
    // otherwise than the folder lists it is the kit's when the file system takes that spelling for the folder; its
    // entry then names the folder as the file does.
    std::vector<KitFile> findKit (const Folder& folder, const IsOwnBase& isOwnBase);

    // Removes the probe folders a kill left where an export asks which names are one (the export folder, its slot
    // folders, its hidden folders and theirs; `FolderHandle::removeLeftoverCaseProbes`): before anything looks at
    // the folder, so that none keeps a slot folder from going or is taken for a file of the kit's.
    void removeLeftoverCaseProbes (const Folder& folder);

    // The folders among `folderNames` that lie on another file system than the export folder (full paths): the
    // swap renames files into and out of them, which cannot cross file systems.
    juce::StringArray foldersOnAnotherFileSystem (const Folder& folder, const juce::StringArray& folderNames);

    // What the next export found of a replacement that an earlier one left cut off.
    enum class Interrupted
    {
        none,       // nothing, or only a staging folder of files still being written (removed)
        finished,   // the new kit was whole: it was moved in, and what was left of the kit it replaced went to
                    // `replacedFilesFolder`
        undone,     // the replacement was undone: the kit it was to replace is back
        whileWriting,   // it was cut off while it wrote its files: nothing in the folder had changed, and what it had
                        // written went to `replacedFilesFolder`
        setAside    // what it left could not be told apart (files changed or gone since, a journal of an earlier
                    // version whose files are not where it says, or one naming files no export here writes):
                    // nothing visible was changed, and its hidden folders were moved into `setAsideFolder`
    };

    struct Recovery
    {
        Interrupted interrupted = Interrupted::none;

        // A step of the recovery failed (a move or a removal): what was done was undone as far as it could be, and
        // the journal stays as it was, so the next export tries again.
        bool failed = false;

        // A step of it was refused for a full disk (ENOSPC, EDQUOT): a folder it makes (a slot folder or the aside
        // folder as files move, the leftovers folder) or its journal.
        bool fullDisk = false;

        // With `Interrupted::setAside`: the folder that holds the cut-off export's leftovers (full path), and why
        // they could not be told apart.
        juce::String setAsideFolder;

        enum class Undecided
        {
            none,
            changedSince,     // its files are not where its journal says, or do not hold what it says
            unknownContent,   // its journal does not say what its new files hold (no hash, a size no export
                              // writes, or an earlier version's journal of a kit of another base)
            journalGone,      // its staging folder, with its journal, was removed
            setAsideBegun,    // an earlier export had begun to set it aside
            notExports,       // its journal names files that no export into this folder writes (another kit's)
            unreadCopies      // some of its files are there but not read: copies with holes or shared blocks
        };

        Undecided undecided = Undecided::none;

        // With `Interrupted::setAside`: the journal among the leftovers was rewritten to name the folder they went
        // to (what it said before is gone); the files beside it are as the cut-off export left them.
        bool journalRewritten = false;

        // A kit of another base (`otherBase`) finished or undone: how many of its files are not in the folder as
        // its export left them (removed or changed since the cut-off).
        int filesMissing = 0;

        // Of those, the ones that are there but were not read (holes, or blocks shared with another file).
        int filesUnread = 0;

        // A recovery removes no file of the user's, whatever its journal says: what it takes out of the kit and
        // what is left in the hidden folders once it is done (finished: the files its journal says it replaced;
        // undone or cut off while writing: the files its journal names as its own) were moved with its hidden
        // folders into this folder (full path).
        juce::String replacedFilesFolder;

        // The base name of the cut-off export when exports into the folder use another (it was renamed since):
        // its kit, finished or undone, keeps that name beside this export's.
        juce::String otherBase;

        // Links, special files (FIFOs, devices, sockets) and other users' entries found in the hidden folders, or
        // as one of them (full paths). None of an export's own: when there is any, nothing was read or done.
        juce::StringArray refusedItems;
    };

    // The export's hidden folders still in `folder` (full paths). After `finishInterrupted` or a replacement they
    // are left only when what they hold could not be put in place, or is not an export's own.
    juce::StringArray hiddenFolders (const Folder& folder);

    // Whether the hidden folders hold any file but the journal (else at most empty folders that a removal failed to
    // take, which the next export removes).
    bool hiddenFoldersHoldFiles (const Folder& folder);

    // Finishes or undoes the replacement a cut-off export left in `folder`, and removes its hidden folders; when
    // its files are not where its journal says, sets them aside instead. A journal of a base that `isOwnBase` refuses
    // (the folder renamed since) is acted on only where each of its new files is known by what it holds; an aside
    // folder without its staging folder is set aside. A step that fails leaves the journal as it was, for the next
    // export. A staging folder without a journal is not acted on beyond removing what it holds of an export's own
    // (the journal's temporary file and empty slot folders), nor is a journal that is not an export's.
    Recovery finishInterrupted (const Folder& folder, const IsOwnBase& isOwnBase);

    // One export's replacement of the kit in `folder` by the kit it stages.
    class Swap
    {
    public:
        Swap (const Folder& folder, const juce::String& base);

        // Makes the staging folder and its journal. False when either cannot be made: nothing can be staged.
        bool beginStaging();

        // Writes a file of the new kit into the staging folder (its slot folder made there first), flushed to the
        // disk and read back. False when it is not there whole.
        bool stageFile (const KitFile& file, juce::MemoryBlock content);

        struct Result
        {
            std::vector<bool> landed;           // per staged file: it is in the export folder now
            bool keptOldKit = false;            // `oldKit` was to be replaced and stayed whole in the folder
            bool journalNotWritten = false;     // the staged kit was whole, but the journal that lets a kill be
                                                // repaired could not be written: nothing was moved
        };

        // Replaces `oldKit` by `staged`, every file of which was written completely. With an old kit it is all or
        // nothing: when a file cannot be moved in, the old kit goes back. Without one, what can be moved in is.
        // Every new file and the folders it lands in reach the disk before any old file is removed. Removes the
        // staging folder.
        Result replace (const std::vector<KitFile>& oldKit, const std::vector<KitFile>& staged);

        // Removes the staging folder and what was written into it, leaving the export folder as it was.
        void discardStaging();

        // Whether a write or a folder of this export failed because the file system said the disk (or the user's
        // quota) is full.
        bool metFullDisk() const noexcept { return fullDisk; }

    private:
        const Folder& folder;
        juce::String base;

        // What each staged file holds (its size and SHA-256 as hex), by folder and file name.
        std::unordered_map<juce::String, std::pair<juce::int64, juce::String>> stagedContent;

        // The last staged file's hash, still running beside the export: one at a time, so at most one file's bytes
        // are held twice.
        struct PendingHash
        {
            juce::String key;
            juce::int64 size = 0;
            std::future<juce::String> sha256;
        };

        PendingHash pendingHash;
        void collectPendingHash();

        bool fullDisk = false;
        void noteWhyItFailed (const detail::Places& places);
    };

    // A file of the new kit and the bytes it holds.
    struct SizedFile
    {
        KitFile file;
        juce::int64 bytes = 0;
    };

    // The room on the disk an export of `newFiles` into `folder` takes while it replaces `oldKit`: every file and
    // folder it makes (its lock file, the staging folder, its slot folders, the journal and its draft, the new
    // files, the slot folders still to make in the folder, the aside folder and its slot folders) as the file
    // system allocates it, each rounded up to its allocation unit (a file of 1 KB takes a 128 KB cluster on a
    // stick formatted so). What a full disk's box says the kit needs.
    juce::int64 roomNeeded (const Folder& folder, const std::vector<SizedFile>& newFiles, const std::vector<KitFile>& oldKit);

    // A folder of what cut-off exports left (`leftoversFolderPrefix`), and the bytes its files take.
    struct KeptFolder
    {
        juce::String path;
        juce::int64 bytes = 0;
    };

    // The leftovers folders in `folder`: real folders of this user's of a name an export gives them, in name order.
    // Their files are counted down to where an export puts them (hidden folder, slot folder, file); a link is never
    // followed.
    std::vector<KeptFolder> keptFolders (const Folder& folder);

    // Test seam: called after every step that changes the disk or flushes it, with the step ("make", "write",
    // "sync", "move", "remove") and the paths relative to the export folder. A test records the order, or throws
    // to stop the export there as a kill would.
    std::function<void (const juce::String& step)>& stepObserver();

    // Test seam: called each time the recovery reads a file's bytes to learn what it holds, with the file's name
    // and, after " #", its inode number (one file, wherever it moves within one recovery).
    std::function<void (const juce::String& fileName)>& contentReadObserver();

}
