#pragma once

#include <juce_core/juce_core.h>

#include "platform/FolderHandle.h"

#include <functional>
#include <vector>

// How an export replaces the kit in its folder as a whole. The new kit is written into a hidden staging folder
// inside the chosen one and flushed to the disk; a journal there records how far the replacement got, so that the
// next export into the folder finishes (or undoes) one that a kill or a power loss cut off. Only names an export
// writes are ever moved or removed: kit files (base, "_", slot folder, tags, ".wav", directly in a slot folder),
// the two hidden folders, the journal, and slot folders that held only kit files or that the swap made itself.
// Everything below the export folder is reached through its open descriptor, and what lies in the hidden folders is
// used only when it is a real folder or a regular file of this user's: a link there is never followed.
namespace KitSwap
{
    // Fixed names, so that a later export finds what a cut-off one left.
    constexpr const char* stagingFolderName = ".pendrel-export";
    constexpr const char* asideFolderName = ".pendrel-replaced";

    // The tags an export writes: "_v01" to "_v12" (velocity columns) and "_rr01" to "_rr05" (round-robin rows).
    constexpr int maxColumns = 12;
    constexpr int maxRows = 5;

    // The slots one take holds at most.
    constexpr int maxSlots = 5;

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
    // exactly this base name and slot folder and some cell.
    bool isKitFileName (const juce::String& fileName, const juce::String& slotFolderName, const juce::String& base);

    // The same for any base name that `isOwnBase` accepts.
    bool isKitFileName (const juce::String& fileName, const juce::String& slotFolderName, const IsOwnBase& isOwnBase);

    // The export folder, held open for one export: every step below it goes through this descriptor, and its lock
    // keeps a second export out of the folder until this one ends.
    struct Folder
    {
        juce::File path;
        platform::FolderHandle handle;

        static Folder open (const juce::File& path);

        // Takes the folder's lock for this export. False when another export into the folder, of this process or
        // another, holds it. A file system that takes no such lock is exported into without one.
        bool lock() const;
    };

    // The kit in the folder of any base that `isOwnBase` accepts: regular files with kit names directly in its
    // visible sub-folders (a link of a kit's name is none of an export's).
    std::vector<KitFile> findKit (const Folder& folder, const IsOwnBase& isOwnBase);

    // The folders among `folderNames` that lie on another file system than the export folder (full paths): the
    // swap renames files into and out of them, which cannot cross file systems.
    juce::StringArray foldersOnAnotherFileSystem (const Folder& folder, const juce::StringArray& folderNames);

    // What the next export found of a replacement that an earlier one left cut off.
    enum class Interrupted
    {
        none,       // nothing, or only a staging folder of files still being written (removed)
        finished,   // the new kit was whole: it was moved in and the kit it replaced removed
        undone      // the replacement was undone: the kit it was to replace is back
    };

    struct Recovery
    {
        Interrupted interrupted = Interrupted::none;

        // Links, special files (FIFOs, devices, sockets) and other users' entries found in the hidden folders, or
        // as one of them (full paths). None of an export's own: when there is any, nothing was read or done.
        juce::StringArray refusedItems;
    };

    // The export's hidden folders still in `folder` (full paths). After `finishInterrupted` or a replacement they
    // are left only when what they hold could not be put in place, or is not an export's own.
    juce::StringArray hiddenFolders (const Folder& folder);

    // Finishes or undoes the replacement a cut-off export left in `folder`, and removes its hidden folders.
    // A journal of a base that `isOwnBase` refuses, or none, is not acted on (beyond removing a staging folder that
    // holds nothing else but the journal's temporary file).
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
        bool stageFile (const KitFile& file, const juce::MemoryBlock& content);

        struct Result
        {
            std::vector<bool> landed;           // per staged file: it is in the export folder now
            bool keptOldKit = false;            // `oldKit` was to be replaced and stayed whole in the folder
        };

        // Replaces `oldKit` by `staged`, every file of which was written completely. With an old kit it is all or
        // nothing: when a file cannot be moved in, the old kit goes back. Without one, what can be moved in is.
        // Every new file and the folders it lands in reach the disk before any old file is removed. Removes the
        // staging folder.
        Result replace (const std::vector<KitFile>& oldKit, const std::vector<KitFile>& staged);

        // Removes the staging folder and what was written into it, leaving the export folder as it was.
        void discardStaging();

    private:
        const Folder& folder;
        juce::String base;
    };

    // Test seam: called after every step that changes the disk or flushes it, with the step ("make", "write",
    // "sync", "move", "remove") and the paths relative to the export folder. A test records the order, or throws
    // to stop the export there as a kill would.
    std::function<void (const juce::String& step)>& stepObserver();
}
