#include "PluginProcessor.h"
#include "engine/KitSwap.h"
#include "engine/KitSwapContent.h"
#include "platform/FolderCreation.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace
{
    using Processor = VelmoraautosamplerAudioProcessor;
    constexpr int numSlots = Processor::numCaptureSlots;
    static_assert (KitSwap::maxColumns == Processor::maxMatrixColumns && KitSwap::maxRows == Processor::maxMatrixRows,
                   "an earlier kit is found by the tags the matrix gives");
    static_assert (KitSwap::maxSlots == numSlots, "the swap's journal holds a kit of every slot");
    static_assert (KitSwap::maxEarlierKitFiles == Processor::maxEarlierKitFiles, "the refusal names the swap's bound");
    static_assert (std::string_view (KitSwap::stagingFolderName) == Processor::exportStagingFolderName
                   && std::string_view (KitSwap::asideFolderName) == Processor::exportAsideFolderName,
                   "the messages name the swap's hidden folders");
    static_assert ((int) KitSwap::Recovery::Undecided::unreadCopies == (int) Processor::ExportSummary::Undecided::unreadCopies,
                   "the summary says why as the recovery does");
    static_assert ((double) KitSwap::maxTakeSeconds == Processor::captureSeconds
                   && Processor::captureFrameWidth == 2 * Processor::numCaptureSlots,
                   "the recovery reads no file larger than the longest stereo take");
    constexpr int exportBitsPerSample = 24;

    // The longest file or folder name that common file systems take, in bytes.
    constexpr int maxEntryNameBytes = 255;
    // "_vNN_rrNN.wav": the cell's tags and the extension, never shortened (at most 12 columns and 5 rows).
    constexpr int tagSuffixBytes = 13;
    // Room for the base name, "_" and the slot folder name in a file name.
    constexpr int namePairBytes = maxEntryNameBytes - tagSuffixBytes - 1;
    // What the base name keeps at least when it and a slot name are both too long for the room.
    constexpr int baseShareBytes = namePairBytes / 2;
    static_assert (baseShareBytes == KitSwap::minBaseCutBytes && namePairBytes == KitSwap::maxNamePairBytes,
                   "a renamed folder's kit is known by the cuts exports make");

    // One filled cell. The take is shared, not copied: under samplesLock the export only copies references.
    struct ExportItem
    {
        Processor::TakePtr take;
        int column = 0;
        int row = 0;
    };

    // A user's name made legal as one file or folder name. Leading dots would hide the entry, so they go, with
    // the white space they leave in front.
    juce::String legalEntryName (const juce::String& name)
    {
        const auto legal = juce::File::createLegalFileName (name.trim());
        auto start = legal.getCharPointer();

        while (*start == '.' || start.isWhitespace())
            ++start;

        return juce::String (start);
    }

    using KitSwap::cutToBytes;

    int bytesOf (const juce::String& text)
    {
        return (int) text.getNumBytesAsUTF8();
    }

    // Folder names of the slots in one take, each at most `maxBytes` long. Names that legalise to nothing or to
    // something unsafe take the default name; a name that equals (ignoring case, as the plug-in compares paths)
    // the folder of an earlier slot of the same take gets that slot's default name as a suffix, so no cell's
    // files overwrite each other. The suffix starts with a letter after "h", so it never completes a velocity or
    // round-robin tag that a name may end with.
    std::array<juce::String, numSlots> slotFolderNames (const Processor::CapturedSample& take, int maxBytes)
    {
        std::array<juce::String, numSlots> names;

        for (int slot = 0; slot < numSlots; ++slot)
        {
            auto name = legalEntryName (take.slotNames[(size_t) slot]);

            if (! KitSwap::isSlotFolderName (name))
                name = Processor::defaultCaptureSlotName (slot);

            name = cutToBytes (name, maxBytes);

            const auto isTaken = [&] (const juce::String& candidate)
            {
                for (int earlier = 0; earlier < slot; ++earlier)
                    if (take.channelCount[(size_t) earlier] > 0 && names[(size_t) earlier].equalsIgnoreCase (candidate))
                        return true;

                return false;
            };

            if (take.channelCount[(size_t) slot] > 0 && isTaken (name))
            {
                const auto suffix = "_" + Processor::defaultCaptureSlotName (slot);

                // A name at its full length is shortened to make room, which can bring back a taken name.
                for (int round = 0; round < numSlots && isTaken (name); ++round)
                    name = cutToBytes (name, maxBytes - bytesOf (suffix)) + suffix;

                if (isTaken (name))
                {
                    name = Processor::defaultCaptureSlotName (slot);

                    while (isTaken (name))
                        name << suffix;
                }
            }

            names[(size_t) slot] = name;
        }

        return names;
    }

    std::unique_ptr<juce::AudioFormatWriter> createWavWriter (juce::OutputStream* stream, int channels, double sampleRate)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatWriter> (
            wav.createWriterFor (stream, sampleRate, juce::AudioChannelSet::canonicalChannelSet (channels),
                                 exportBitsPerSample, {}, 0));
    }

    // The exact size of a finished file: the writer's header (the same for every length below 4 GB), three bytes
    // per sample and a pad byte after data of odd length.
    juce::int64 expectedWavBytes (int channels, int frames, double sampleRate)
    {
        juce::MemoryBlock header;
        {
            auto stream = std::make_unique<juce::MemoryOutputStream> (header, false);
            auto writer = createWavWriter (stream.get(), channels, sampleRate);

            if (writer == nullptr)
                return -1;

            stream.release();   // the writer owns it, and deleting both finishes the header in the block
        }

        const auto dataBytes = (juce::int64) frames * channels * (exportBitsPerSample / 8);
        return (juce::int64) header.getSize() + dataBytes + (dataBytes & 1);
    }

    // A file counts as written only when it has exactly the size of a finished file of its frames (a file cut
    // short keeps a header that promises them all) and reads back with every frame.
    bool isCompleteWav (const juce::MemoryBlock& bytes, int channels, int frames, double sampleRate)
    {
        if ((juce::int64) bytes.getSize() != expectedWavBytes (channels, frames, sampleRate))
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (bytes.getData(), bytes.getSize(), false), true));

        return reader != nullptr
            && (int) reader->numChannels == channels
            && reader->lengthInSamples == frames
            && reader->bitsPerSample == (unsigned int) exportBitsPerSample
            && reader->sampleRate == sampleRate;
    }

    // One file of the new kit as its bytes; empty when it cannot be made whole. The swap writes them into its
    // staging folder, so nothing of an old kit is touched.
    juce::MemoryBlock wavFileBytes (const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        // Larger than the longest take at the highest device rate (a device faster than any JUCE offers): the next
        // export's recovery would take it for none of an export's.
        if (expectedWavBytes (audio.getNumChannels(), audio.getNumSamples(), sampleRate) > KitSwap::maxKitFileBytes)
            return {};

        juce::MemoryBlock bytes;
        {
            auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
            auto writer = createWavWriter (stream.get(), audio.getNumChannels(), sampleRate);

            if (writer == nullptr)
                return {};

            stream.release();   // the writer owns it now

            if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
                return {};
        }   // deleting the writer completes the header in the block

        return isCompleteWav (bytes, audio.getNumChannels(), audio.getNumSamples(), sampleRate) ? bytes : juce::MemoryBlock();
    }

    // One file of the export: which take's slot goes where.
    struct PlannedFile
    {
        size_t item = 0;
        int slot = 0;
        KitSwap::KitFile kit;
        bool staged = false;
        bool landed = false;
    };
}

bool VelmoraautosamplerAudioProcessor::exportSamplesToFolder (const juce::File& folder, const juce::String& baseName,
                                                              bool includeDisabledSlots, juce::String& message,
                                                              ExportSummary* summary)
{
    if (summary != nullptr)
        *summary = {};

    std::array<bool, numSlots> slotActive {};
    std::array<float, numSlots> slotGain {};

    for (int slot = 0; slot < numCaptureSlots; ++slot)
    {
        const auto& slotState = captureSlots[(size_t) slot];
        slotActive[(size_t) slot] = slotState.input.load() >= 0 && slotState.enabled.load();
        slotGain[(size_t) slot] = std::pow (10.0f, slotState.outputGainDb.load() / 20.0f);
    }

    const auto deviceRate = currentSampleRate.load();

    // Reserved before the lock: under it the export only copies references, so the audio thread never waits
    // behind an allocation or a copy of audio.
    std::vector<ExportItem> items;
    items.reserve ((size_t) (maxMatrixColumns * maxMatrixRows));
    size_t takesAtCopy = 0;
    bool everyTakePlaced = true;

    {
        const std::lock_guard<std::mutex> lock (samplesLock);
        const auto columns = juce::jlimit (1, maxMatrixColumns, matrixColumns.load());
        const auto rows = juce::jlimit (1, maxMatrixRows, matrixRows.load());
        const auto takeCount = (int) capturedSamples.size();

        for (int column = 0; column < columns; ++column)
        {
            for (int row = 0; row < rows; ++row)
            {
                const auto index = cellSampleIndex[row][column];

                if (index >= 0 && index < takeCount)
                    items.push_back ({ capturedSamples[(size_t) index], column, row });
            }
        }

        takesAtCopy = capturedSamples.size();
        everyTakePlaced = ! hasUnplacedTakesLocked();
    }

    const auto cellsExported = (int) items.size();

    if (items.empty())
    {
        message = "No samples to export";
        return false;
    }

    const auto isFilled = [] (const CapturedSample& take, int slot)
    {
        const auto start = take.channelStart[(size_t) slot];
        const auto count = take.channelCount[(size_t) slot];
        return start >= 0 && count > 0 && take.audio.getNumChannels() >= start + count;
    };

    const auto isExported = [&] (const CapturedSample& take, int slot)
    {
        return isFilled (take, slot) && (includeDisabledSlots || slotActive[(size_t) slot]);
    };

    auto fullBase = legalEntryName (baseName);

    if (fullBase.isEmpty())
        fullBase = "autosample";

    // Every file name is base, "_", slot folder and the tags, within the name length limit: the base name is
    // shortened only as far as the longest slot folder name needs (never below its share), and the folder names
    // then to what is left.
    int longestFolderBytes = 0;

    for (const auto& item : items)
    {
        const auto names = slotFolderNames (*item.take, namePairBytes);

        for (int slot = 0; slot < numCaptureSlots; ++slot)
            if (isExported (*item.take, slot))
                longestFolderBytes = juce::jmax (longestFolderBytes, bytesOf (names[(size_t) slot]));
    }

    const auto base = cutToBytes (fullBase, juce::jmax (baseShareBytes, namePairBytes - longestFolderBytes));
    const auto folderNameBytes = namePairBytes - bytesOf (base);

    std::vector<PlannedFile> plan;

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        const auto folderNames = slotFolderNames (*item.take, folderNameBytes);

        for (int slot = 0; slot < numCaptureSlots; ++slot)
        {
            const auto& folderName = folderNames[(size_t) slot];

            if (isExported (*item.take, slot))
                plan.push_back ({ i, slot, { folderName, KitSwap::kitFileName (base, folderName, item.column, item.row) } });
        }
    }

    const auto filesAttempted = (int) plan.size();

    // Each file of the kit with the bytes it holds: what the room a full disk's box names is counted from.
    const auto plannedSizes = [&]
    {
        std::vector<KitSwap::SizedFile> sizes;

        for (const auto& file : plan)
        {
            const auto& take = *items[file.item].take;
            const auto rate = take.sampleRate > 0.0 ? take.sampleRate : deviceRate;
            sizes.push_back ({ file.kit, juce::jmax ((juce::int64) 0, expectedWavBytes (take.channelCount[(size_t) file.slot],
                                                                                        take.audio.getNumSamples(), rate)) });
        }

        return sizes;
    };

    // Every slot with audio left out: no folder is made for nothing.
    if (plan.empty())
    {
        if (summary != nullptr)
            summary->cellsExported = cellsExported;

        message = noSlotsToExportMessage;
        return false;
    }

    // Without SHA-256 the journal could not tell this export's files apart if it were cut off: nothing is made.
    if (! KitSwap::canHash())
    {
        if (summary != nullptr)
            summary->cellsExported = cellsExported;

        message = cannotHashMessage;
        return false;
    }

    const auto folderExisted = folder.isDirectory();

    if (! platform::makeFolders (folder))
    {
        // (a folder refused for room is said as a full disk, as the file system said it)
        if (summary != nullptr)
            summary->diskFull = errno == ENOSPC || errno == EDQUOT;

        message = cannotCreateExportFolderMessage;
        return false;
    }

    // Everything below the folder goes through this one descriptor, locked for this export until it ends: a
    // second export into the folder (this program's or another's) would take this one's staged files for a
    // cut-off export's.
    const auto kitFolder = KitSwap::Folder::open (folder);

    if (! kitFolder.handle.isOpen())
    {
        message = cannotCreateExportFolderMessage;
        return false;
    }

    // Nothing is written, and the takes stay unexported.
    bool locked = false;
    const auto refuse = [&] (const char* reason, const juce::StringArray& named, const juce::StringArray& hidden = {})
    {
        if (summary != nullptr)
        {
            summary->cellsExported = cellsExported;
            summary->refusedItems = named;
            summary->hiddenFolders = hidden;

            // (while another export holds the folder, what it holds is that export's to say)
            if (locked)
                for (const auto& kept : KitSwap::keptFolders (kitFolder))
                    summary->keptFolders.push_back ({ kept.path, kept.bytes });
        }

        message = reason;
        return false;
    };

    // The base names exports into this folder use: the whole name, or a cut no shorter than the share a long name
    // keeps (how far it is cut depends on the slot folders' names); the same for the folder's name as its parent
    // lists it, and any other spelling the file system takes for the folder (asked of it, once per spelling).
    const auto listedBase = legalEntryName (kitFolder.listedName);
    std::unordered_map<juce::String, bool> spellingsOfFolder;
    const KitSwap::IsOwnBase isOwnBase = [&] (const juce::String& candidate)
    {
        if (KitSwap::isCutOfBase (candidate, fullBase) || (listedBase.isNotEmpty() && KitSwap::isCutOfBase (candidate, listedBase)))
            return true;

        auto known = spellingsOfFolder.find (candidate);

        if (known == spellingsOfFolder.end())
            known = spellingsOfFolder.emplace (candidate, kitFolder.isNamed (candidate)).first;

        return known->second;
    };

    locked = kitFolder.lock();

    if (! locked && kitFolder.lockMetFullDisk)
    {
        // No room even for the lock file: no file of the kit can be written, and nothing is changed without the
        // lock. Said as an export that met a full disk at its first file (what is read here changes nothing).
        const auto earlierKit = KitSwap::findKit (kitFolder, isOwnBase);

        if (summary != nullptr)
        {
            summary->filesAttempted = filesAttempted;
            summary->cellsExported = cellsExported;
            summary->diskFull = true;
            summary->earlierKit = summary->keptExistingKit = ! earlierKit.empty();
            summary->kitBytes = KitSwap::roomNeeded (kitFolder, plannedSizes(), earlierKit);
            summary->hiddenFolders = KitSwap::hiddenFolders (kitFolder);   // a cut-off export's, left for later
            summary->hiddenFoldersHoldFiles = KitSwap::hiddenFoldersHoldFiles (kitFolder);

            for (const auto& kept : KitSwap::keptFolders (kitFolder))
                summary->keptFolders.push_back ({ kept.path, kept.bytes });
        }

        if (! folderExisted)
            folder.deleteFile();

        message = "Exported 0 / " + juce::String (filesAttempted) + " WAV files";
        return false;
    }

    if (! locked)
        return refuse (exportRunningInFolderMessage, {});

    KitSwap::removeLeftoverCaseProbes (kitFolder);

    // Files move into and out of slot folders by renames, which cannot cross file systems: a slot folder elsewhere
    // (a link to another disk) is refused before anything is written.
    {
        juce::StringArray slotFolders;
        std::unordered_set<juce::String> seen;

        for (const auto& file : plan)
            if (seen.insert (file.kit.folderName).second)
                slotFolders.add (file.kit.folderName);

        for (const auto& file : KitSwap::findKit (kitFolder, isOwnBase))
            if (seen.insert (file.folderName).second)
                slotFolders.add (file.folderName);

        if (const auto elsewhere = KitSwap::foldersOnAnotherFileSystem (kitFolder, slotFolders); ! elsewhere.isEmpty())
            return refuse (slotFolderOnAnotherFileSystemMessage, elsewhere);
    }

    // A replacement that an earlier export into this folder left cut off is finished or undone first, so the
    // folder holds one whole kit.
    const auto recovery = KitSwap::finishInterrupted (kitFolder, isOwnBase);

    if (summary != nullptr)
    {
        summary->interruptedExport = recovery.interrupted == KitSwap::Interrupted::finished ? ExportSummary::Interrupted::finished
                                   : recovery.interrupted == KitSwap::Interrupted::undone   ? ExportSummary::Interrupted::undone
                                   : recovery.interrupted == KitSwap::Interrupted::setAside ? ExportSummary::Interrupted::setAside
                                   : recovery.interrupted == KitSwap::Interrupted::whileWriting ? ExportSummary::Interrupted::whileWriting
                                                                                            : ExportSummary::Interrupted::none;
        summary->setAsideFolder = recovery.setAsideFolder;
        summary->setAsideBecause = (ExportSummary::Undecided) recovery.undecided;
        summary->interruptedBase = recovery.otherBase;
        summary->earlierExportStepFailed = recovery.failed;
        summary->diskFull = recovery.fullDisk;
        summary->setAsideJournalRewritten = recovery.journalRewritten;
        summary->interruptedKitFilesMissing = recovery.filesMissing;
        summary->interruptedKitFilesUnread = recovery.filesUnread;
        summary->replacedFilesFolder = recovery.replacedFilesFolder;
    }

    // What could not be put in place stays where it is, and this export adds nothing to it.
    if (const auto leftBehind = KitSwap::hiddenFolders (kitFolder); ! recovery.refusedItems.isEmpty() || ! leftBehind.isEmpty())
        return refuse (cannotFinishEarlierExportMessage, recovery.refusedItems, leftBehind);

    // One replacement moves every file with the kit's names aside, and its journal names each of them.
    if (const auto earlierFiles = (int) KitSwap::findKit (kitFolder, isOwnBase).size(); earlierFiles > KitSwap::maxEarlierKitFiles)
    {
        if (summary != nullptr)
            summary->earlierKitFiles = earlierFiles;

        return refuse (tooManyKitFilesMessage, {});
    }

    // The new kit is written whole into a hidden folder of its own inside the chosen one (the same file system, so
    // moving its files in is a rename) and flushed to the disk before anything of an earlier kit is touched.
    KitSwap::Swap swap (kitFolder, base);
    const auto canStage = swap.beginStaging();
    int filesStaged = 0;

    for (auto& file : plan)
    {
        const auto& item = items[file.item];
        const auto& take = *item.take;
        const auto start = take.channelStart[(size_t) file.slot];
        const auto count = take.channelCount[(size_t) file.slot];
        const auto frames = take.audio.getNumSamples();
        const auto sampleRate = take.sampleRate > 0.0 ? take.sampleRate : deviceRate;

        // A gain that is no number would write silence: such a file is never counted as written.
        const auto gain = slotGain[(size_t) file.slot];

        if (! canStage || ! std::isfinite (gain))
            continue;

        juce::AudioBuffer<float> slotAudio (count, frames);

        for (int channel = 0; channel < count; ++channel)
            slotAudio.copyFrom (channel, 0, take.audio, start + channel, 0, frames);

        if (! take.audio.hasBeenCleared())
            slotAudio.applyGain (gain);

        auto bytes = wavFileBytes (slotAudio, sampleRate);
        file.staged = ! bytes.isEmpty() && swap.stageFile (file.kit, std::move (bytes));
        filesStaged += file.staged ? 1 : 0;
    }

    // The files an earlier export into this folder wrote: exactly the names this one writes, with any tags and
    // under any cut of the base.
    const auto oldKit = KitSwap::findKit (kitFolder, isOwnBase);
    bool keptOldKit = false;
    bool journalNotWritten = false;

    if (summary != nullptr)
        summary->earlierKit = ! oldKit.empty();

    if (filesStaged == 0 || (! oldKit.empty() && filesStaged != filesAttempted))
    {
        // An incomplete kit never replaces an earlier one.
        keptOldKit = ! oldKit.empty();
        swap.discardStaging();
    }
    else
    {
        std::vector<KitSwap::KitFile> staged;
        std::vector<PlannedFile*> stagedPlan;

        for (auto& file : plan)
        {
            if (file.staged)
            {
                staged.push_back (file.kit);
                stagedPlan.push_back (&file);
            }
        }

        const auto result = swap.replace (oldKit, staged);
        keptOldKit = result.keptOldKit;
        journalNotWritten = result.journalNotWritten;

        for (size_t i = 0; i < stagedPlan.size(); ++i)
            stagedPlan[i]->landed = result.landed[i];
    }

    int filesWritten = 0;
    std::vector<int> landedPerItem (items.size(), 0);

    for (const auto& file : plan)
    {
        if (file.landed)
        {
            ++filesWritten;
            ++landedPerItem[file.item];
        }
    }

    // An export that wrote nothing leaves no folder of its own behind (removing a folder removes only an empty one):
    // its lock file goes first.
    if (filesWritten == 0 && ! folderExisted)
    {
        kitFolder.unlock();
        folder.deleteFile();
    }

    // A take counts as exported only when every slot that holds its audio reached disk: a slot left out (ACTIVE
    // ONLY) keeps the session unexported, so the quit prompt still guards that audio.
    bool everyItemWritten = true;

    for (size_t i = 0; i < items.size(); ++i)
    {
        int filled = 0;

        for (int slot = 0; slot < numCaptureSlots; ++slot)
            filled += isFilled (*items[i].take, slot) ? 1 : 0;

        everyItemWritten = everyItemWritten && filled > 0 && landedPerItem[i] == filled;
    }

    if (summary != nullptr)
    {
        summary->filesWritten = filesWritten;
        summary->filesAttempted = filesAttempted;
        summary->cellsExported = cellsExported;
        summary->keptExistingKit = keptOldKit;
        summary->hiddenFolders = KitSwap::hiddenFolders (kitFolder);
        summary->hiddenFoldersHoldFiles = KitSwap::hiddenFoldersHoldFiles (kitFolder);
        summary->journalNotWritten = journalNotWritten;
        summary->diskFull = recovery.fullDisk || swap.metFullDisk();
        summary->kitBytes = KitSwap::roomNeeded (kitFolder, plannedSizes(), oldKit);

        // What cut-off exports left stays in sight for as long as it is there: every export into the folder names it.
        for (const auto& kept : KitSwap::keptFolders (kitFolder))
            summary->keptFolders.push_back ({ kept.path, kept.bytes });

        // A set-aside kit of the folder's earlier name moved nowhere: what of it is in the folder stays beside
        // this export's kit, under that name or a cut of it.
        if (recovery.interrupted == KitSwap::Interrupted::setAside && recovery.otherBase.isNotEmpty())
        {
            const auto& other = recovery.otherBase;
            const auto isOtherBase = [&other, &isOwnBase] (const juce::String& candidate)
            {
                return ! isOwnBase (candidate) && KitSwap::isCutOfBase (candidate, other);
            };
            summary->interruptedKitFilesStay = ! KitSwap::findKit (kitFolder, isOtherBase).empty();
        }
    }

    const auto allFilesWritten = filesWritten == filesAttempted;

    // The session counts as exported only when every stored take reached disk. Takes left without a cell,
    // takes with a slot left out, and takes stored while the files were written keep the flag set.
    if (allFilesWritten && everyItemWritten && everyTakePlaced)
    {
        const std::lock_guard<std::mutex> lock (samplesLock);

        if (capturedSamples.size() == takesAtCopy)
            hasUnexportedSamples = false;
    }

    message = "Exported " + juce::String (filesWritten) + " / " + juce::String (filesAttempted) + " WAV files";
    return allFilesWritten;
}
