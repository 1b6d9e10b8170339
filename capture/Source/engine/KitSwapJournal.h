#pragma once

#include "KitSwap.h"

#include <string_view>
#include <vector>

// The journal's format: what a replacement records in its staging folder, as bytes and back. Everything it reads is
// bounded by what an export writes.
namespace KitSwap::detail
{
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

    // What a recovery that moves what it keeps into a leftovers folder had done (the journal's `after`).
    constexpr const char* keptAfterFinishing = "finished";
    constexpr const char* keptAfterUndoing = "undone";
    constexpr const char* keptAfterStaging = "staging";


    // The largest kit an export writes: a file per cell of the largest matrix in every slot. A journal names at
    // most that many new files and slot folders it made (each take may name its slots differently).
    constexpr int maxKitFiles = maxColumns * maxRows * maxSlots;
    // A file or folder name, in bytes, as common file systems take it. The journal writes each name in at most
    // twice its bytes (as text, or in hex where the text's escapes would take more).
    constexpr size_t maxNameBytes = 255;
    // An entry: its tag, a folder and a file name, a size, a SHA-256 in hex (or an earlier version's inode), and
    // the attributes' names and quotes.
    constexpr size_t maxEntryBytes = 160 + 2 * 2 * maxNameBytes;
    // The root (the XML declaration, phase, base and leftovers folder), then the most entries one replacement
    // writes: every earlier file it moves aside, and each new file and slot folder of the largest kit.
    constexpr size_t maxJournalBytes = 2048 + ((size_t) maxEarlierKitFiles + 2 * (size_t) maxKitFiles) * maxEntryBytes;
    constexpr int sha256HexLength = 64;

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
        // With the set-aside phase: what the recovery that keeps them had done ("finished", "undone", or "staging"
        // for an export cut off while it wrote its files), so that a kill while it moves them changes nothing of
        // what the next box says; empty when what they are could not be told.
        juce::String keptAfter;

        // Whether `base` is one exports into the folder use now; else the folder was renamed since, and the old
        // kit's files are known by that base and its cuts.
        bool ownBase = true;

        // How the new files are known: by content; by inode (an earlier version, wrong after a copy); or by
        // where they lie only (the earliest version).
        enum class Form { content, inode, place };
        Form form = Form::content;

        // Some entry names a file that is not a kit file of the journal's base (new files) or of a base the old
        // kit can have: no export into this folder wrote it. Those entries are left out.
        bool namesOthers = false;

        std::vector<KitFile> oldKit;
        std::vector<NewFile> newKit;

        // What a file holds: its size and SHA-256. Size -1 and no hash where it is not known. (The journals of the
        // release before this one record it for old files too: read, and not needed, since a recovery removes none.)
        struct Content
        {
            juce::int64 size = -1;
            juce::String sha256;

            bool isKnown() const;
        };

        juce::StringArray madeFolders;   // slot folders the replacement makes in the export folder

        // Whether each new file is known so that it can be told apart: always by inode or place; by content only
        // with a hash and a size an export writes.
        bool knowsEveryNewFile() const;
    };

    // A hash of a name by its UTF-8 bytes: juce::String's own walks it a character at a time, which a journal of
    // the most files and the longest names turns into seconds.
    struct NameHash
    {
        size_t operator() (const juce::String& name) const noexcept
        {
            return std::hash<std::string_view>() (std::string_view (name.toRawUTF8()));
        }
    };

    // A file's names as one key, byte for byte: which other spelling a folder takes for the same entry is asked of
    // the file system where it matters, never folded here.
    juce::String keyOf (const KitFile& file);

    // Whether `name` is one an export gives a leftovers folder.
    bool isLeftoversName (const juce::String& name);

    // The journal as the text the next export reads back; empty when it would not read back the same (past the
    // bounds, or a name the reader takes differently), which would leave the next export unable to finish this one.
    juce::MemoryBlock journalBytes (const Journal& journal);

    // Reads the journal open at `fd`; false for anything of a shape an export would not have written: another
    // layout, a phase it does not know, a slot folder it would not make, a file named twice. An entry of a file
    // that is not a kit name of an own base (its new files: of the journal's base) is read as `namesOthers`. New
    // entries all carry a size and a SHA-256, or (an earlier version) all an inode, or (the earliest) none of them.
    bool readJournal (int fd, const IsOwnBase& isOwnBase, Journal& journal);
}
