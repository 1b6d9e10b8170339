#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// How an export replaces the kit in its folder as a whole. The new kit is written into a hidden staging folder
// inside the chosen one and flushed to the disk; a journal there records how far the replacement got, so that the
// next export into the folder finishes (or undoes) one that a kill or a power loss cut off. Only names an export
// writes are ever moved or removed: kit files (base, "_", slot folder, tags, ".wav", directly in a slot folder),
// the two hidden folders, the journal, and slot folders that held only kit files or that the swap made itself.
namespace KitSwap
{
    // Fixed names, so that a later export finds what a cut-off one left.
    constexpr const char* stagingFolderName = ".pendrel-export";
    constexpr const char* asideFolderName = ".pendrel-replaced";

    // The tags an export writes: "_v01" to "_v12" (velocity columns) and "_rr01" to "_rr05" (round-robin rows).
    constexpr int maxColumns = 12;
    constexpr int maxRows = 5;

    // One file of a kit: its slot folder and its name, relative to the export folder.
    struct KitFile
    {
        juce::String folderName;
        juce::String fileName;

        bool operator== (const KitFile& other) const { return folderName == other.folderName && fileName == other.fileName; }
    };

    // The entry `name` inside `folder`, taken literally: File::getChildFile would read a leading "~" as a home
    // folder and ".." as the parent, which a file name starting with the base name must never mean.
    juce::File entryIn (const juce::File& folder, const juce::String& name);

    // Whether an export could name a slot folder so: one visible entry that stays inside its folder ("." and ".."
    // would climb out, and JUCE reads a leading "~" as a home folder).
    bool isSlotFolderName (const juce::String& name);

    // The name an export with base name `base` gives the file of a cell (0-based column and row) in a slot folder.
    juce::String kitFileName (const juce::String& base, const juce::String& slotFolderName, int column, int row);

    // Whether `fileName`, directly in the slot folder `slotFolderName`, is a name that `kitFileName` gives for
    // exactly this base name and slot folder and some cell.
    bool isKitFileName (const juce::String& fileName, const juce::String& slotFolderName, const juce::String& base);

    // The kit of base name `base` in `folder`: files with kit names directly in its visible sub-folders.
    std::vector<KitFile> findKit (const juce::File& folder, const juce::String& base);

    // What the next export found of a replacement that an earlier one left cut off.
    enum class Interrupted
    {
        none,       // nothing, or only a staging folder of files still being written (removed)
        finished,   // the new kit was whole: it was moved in and the kit it replaced removed
        undone      // the replacement was undone: the kit it was to replace is back
    };

    // The export's hidden folders still in `folder` (full paths). After `finishInterrupted` or a replacement they
    // are left only when what they hold could not be put in place, or is not an export's own.
    juce::StringArray hiddenFolders (const juce::File& folder);

    // Finishes or undoes the replacement a cut-off export left in `folder`, and removes its hidden folders.
    // `isOwnBase` says whether a base name recorded in a journal is one an export into this folder uses; a journal
    // of any other base, or none, is not acted on (beyond removing a staging folder that holds nothing else but
    // the journal's temporary file).
    Interrupted finishInterrupted (const juce::File& folder, const std::function<bool (const juce::String&)>& isOwnBase);

    // One export's replacement of the kit in `folder` by the kit it stages.
    class Swap
    {
    public:
        Swap (const juce::File& folder, const juce::String& base);

        // Makes the staging folder and its journal. False when either cannot be made: nothing can be staged.
        bool beginStaging();

        // Where a file of the new kit is written, after its slot folder in the staging folder has been made.
        juce::File stagingFileFor (const KitFile& file);

        // Flushes a written staged file to the disk; false when the disk reports a failure.
        bool syncStagedFile (const KitFile& file);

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
        juce::File folder;
        juce::String base;
    };

    // Test seam: called after every step that changes the disk or flushes it, with the step ("make", "write",
    // "sync", "move", "remove") and the paths relative to the export folder. A test records the order, or throws
    // to stop the export there as a kill would.
    std::function<void (const juce::String& step)>& stepObserver();
}
