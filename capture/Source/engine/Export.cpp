#include "PluginProcessor.h"
#include "platform/FolderListing.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
    using Processor = VelmoraautosamplerAudioProcessor;
    constexpr int numSlots = Processor::numCaptureSlots;
    constexpr int exportBitsPerSample = 24;
    constexpr int fileBufferBytes = 32768;

    // The longest file or folder name that common file systems take, in bytes.
    constexpr int maxEntryNameBytes = 255;
    // "_vNN_rrNN.wav": the cell's tags and the extension, never shortened (at most 12 columns and 5 rows).
    constexpr int tagSuffixBytes = 13;
    // Room for the base name, "_" and the slot folder name in a file name.
    constexpr int namePairBytes = maxEntryNameBytes - tagSuffixBytes - 1;
    // What the base name keeps at least when it and a slot name are both too long for the room.
    constexpr int baseShareBytes = namePairBytes / 2;

    // One filled cell. The take is shared, not copied: under samplesLock the export only copies references.
    struct ExportItem
    {
        Processor::TakePtr take;
        int column = 0;
        int row = 0;
    };

    // A name that stays one entry inside its folder. "." and ".." (and dot-only names, which some systems
    // shorten to them) would climb out, and JUCE reads a leading "~" as a home folder.
    bool isSafeEntryName (const juce::String& name)
    {
        return name.isNotEmpty()
            && ! name.containsOnly (".")
            && ! name.startsWithChar ('~')
            && ! name.containsChar ('/')
            && ! name.containsChar ('\\');
    }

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

    // The longest start of `name` that takes at most `maxBytes` bytes in UTF-8, cut between characters.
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

    int bytesOf (const juce::String& text)
    {
        return (int) text.getNumBytesAsUTF8();
    }

    // The entry `name` inside `folder`, taken literally: File::getChildFile would read a leading "~" as a home
    // folder and ".." as the parent, which a file name starting with the base name must never mean.
    juce::File entryIn (const juce::File& folder, const juce::String& name)
    {
        return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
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

            if (! isSafeEntryName (name))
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

    juce::String twoDigits (int value)
    {
        return juce::String (value).paddedLeft ('0', 2);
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
    // short by a full disk keeps a header that promises them all) and reopens with every frame.
    bool isCompleteWav (const juce::File& file, int channels, int frames, double sampleRate)
    {
        if (file.getSize() != expectedWavBytes (channels, frames, sampleRate))
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        return reader != nullptr
            && (int) reader->numChannels == channels
            && reader->lengthInSamples == frames
            && reader->bitsPerSample == (unsigned int) exportBitsPerSample
            && reader->sampleRate == sampleRate;
    }

    // Writes one file of the new kit (in the export's own staging folder, so nothing of an old kit is touched).
    bool writeWavFile (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        {
            auto stream = std::make_unique<juce::FileOutputStream> (target, fileBufferBytes);

            if (stream->failedToOpen() || ! stream->setPosition (0) || stream->truncate().failed())
                return false;

            auto writer = createWavWriter (stream.get(), audio.getNumChannels(), sampleRate);

            if (writer == nullptr)
                return false;

            stream.release();   // the writer owns it now

            if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
                return false;
        }   // deleting the writer completes the header and closes the file

        return isCompleteWav (target, audio.getNumChannels(), audio.getNumSamples(), sampleRate);
    }

    // Whether `fileName` in the slot folder `slotFolderName` is a file an export into a folder of base name
    // `fullBase` writes: the base (or the start of it that a long slot name left), "_", the slot folder, the tags
    // and ".wav". Only such files make up an earlier kit; everything else in the folder is the user's.
    bool isKitFileName (const juce::String& fileName, const juce::String& slotFolderName, const juce::String& fullBase)
    {
        if (! fileName.endsWith (".wav"))
            return false;

        const auto stem = fileName.dropLastCharacters (4);
        const auto tags = stem.getLastCharacters (tagSuffixBytes - 4);   // "_vNN_rrNN"
        const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };

        if (tags.length() != tagSuffixBytes - 4 || ! tags.startsWith ("_v") || tags.substring (4, 7) != "_rr"
            || ! isDigit (tags[2]) || ! isDigit (tags[3]) || ! isDigit (tags[7]) || ! isDigit (tags[8]))
            return false;

        const auto named = stem.dropLastCharacters (tags.length());
        const auto slotPart = "_" + slotFolderName;

        if (! named.endsWith (slotPart))
            return false;

        const auto base = named.dropLastCharacters (slotPart.length());
        return base.isNotEmpty() && fullBase.startsWith (base);
    }

    // Moves `from` to `to` by renaming (both lie inside the chosen folder, on one file system), making the folder
    // that takes it.
    bool moveEntry (const juce::File& from, const juce::File& to)
    {
        return to.getParentDirectory().createDirectory().wasOk() && from.moveFileTo (to);
    }

    // One file of the export: which take's slot goes where.
    struct PlannedFile
    {
        size_t item = 0;
        int slot = 0;
        juce::String folderName;
        juce::String fileName;
        bool staged = false;
        bool landed = false;
    };

    // An earlier kit's file, moved aside while the new kit moves in.
    struct KitFile
    {
        juce::String folderName;
        juce::String fileName;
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
            if (isExported (*item.take, slot))
                plan.push_back ({ i, slot, folderNames[(size_t) slot],
                                  base + "_" + folderNames[(size_t) slot] + "_v" + twoDigits (item.column + 1) + "_rr"
                                      + twoDigits (item.row + 1) + ".wav" });
    }

    const auto filesAttempted = (int) plan.size();

    // Every slot with audio left out: no folder is made for nothing.
    if (plan.empty())
    {
        if (summary != nullptr)
            summary->cellsExported = cellsExported;

        message = noSlotsToExportMessage;
        return false;
    }

    const auto folderExisted = folder.isDirectory();

    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
    {
        message = cannotCreateExportFolderMessage;
        return false;
    }

    // The new kit is written whole into a hidden folder of its own inside the chosen one (the same file system, so
    // moving its files in is a rename) before anything of an earlier kit is touched.
    const auto staging = folder.getNonexistentChildFile (".pendrel-export", {}, false);
    staging.createDirectory();
    int filesStaged = 0;

    for (auto& file : plan)
    {
        const auto& item = items[file.item];
        const auto& take = *item.take;

        // A gain that is no number would write silence: such a file is never counted as written.
        const auto gain = slotGain[(size_t) file.slot];

        if (! std::isfinite (gain) || ! entryIn (staging, file.folderName).createDirectory().wasOk())
            continue;

        const auto start = take.channelStart[(size_t) file.slot];
        const auto count = take.channelCount[(size_t) file.slot];
        const auto frames = take.audio.getNumSamples();
        juce::AudioBuffer<float> slotAudio (count, frames);

        for (int channel = 0; channel < count; ++channel)
            slotAudio.copyFrom (channel, 0, take.audio, start + channel, 0, frames);

        if (! take.audio.hasBeenCleared())
            slotAudio.applyGain (gain);

        const auto sampleRate = take.sampleRate > 0.0 ? take.sampleRate : deviceRate;
        file.staged = writeWavFile (entryIn (entryIn (staging, file.folderName), file.fileName), slotAudio, sampleRate);
        filesStaged += file.staged ? 1 : 0;
    }

    // The files an earlier export into this folder wrote, by their own naming pattern.
    std::vector<KitFile> oldKit;

    for (const auto& slotEntry : FolderListing::listFolder (folder).entries)
    {
        const auto slotName = slotEntry.file.getFileName();

        if (! slotEntry.isFolder || slotName.startsWithChar ('.'))
            continue;

        for (const auto& fileEntry : FolderListing::listFolder (slotEntry.file).entries)
            if (fileEntry.isFile && isKitFileName (fileEntry.file.getFileName(), slotName, fullBase))
                oldKit.push_back ({ slotName, fileEntry.file.getFileName() });
    }

    const auto stagedFile = [&] (const PlannedFile& file) { return entryIn (entryIn (staging, file.folderName), file.fileName); };
    const auto targetFile = [&] (const PlannedFile& file) { return entryIn (entryIn (folder, file.folderName), file.fileName); };
    bool keptOldKit = false;
    bool asideKept = false;
    const auto aside = folder.getNonexistentChildFile (".pendrel-replaced", {}, false);

    if (oldKit.empty())
    {
        // Nothing to replace: what was written moves in, as much of it as can.
        for (auto& file : plan)
            file.landed = file.staged && moveEntry (stagedFile (file), targetFile (file));
    }
    else if (filesStaged != filesAttempted)
    {
        keptOldKit = true;
    }
    else
    {
        // The old kit moves aside, then the new one in; a step that fails puts everything back as it was.
        std::vector<const KitFile*> movedAside;
        bool ok = true;

        for (const auto& old : oldKit)
        {
            if (! moveEntry (entryIn (entryIn (folder, old.folderName), old.fileName),
                             entryIn (entryIn (aside, old.folderName), old.fileName)))
            {
                ok = false;
                break;
            }

            movedAside.push_back (&old);
        }

        for (auto& file : plan)
        {
            if (! ok)
                break;

            file.landed = moveEntry (stagedFile (file), targetFile (file));
            ok = file.landed;
        }

        if (! ok)
        {
            keptOldKit = true;

            for (auto& file : plan)
                if (file.landed)
                    file.landed = ! moveEntry (targetFile (file), stagedFile (file));

            for (const auto* old : movedAside)
                asideKept |= ! moveEntry (entryIn (entryIn (aside, old->folderName), old->fileName),
                                          entryIn (entryIn (folder, old->folderName), old->fileName));
        }
        else
        {
            // A slot folder of the old kit that the new kit does not use goes when it holds nothing else.
            for (const auto& old : oldKit)
            {
                const auto slotFolder = entryIn (folder, old.folderName);

                if (slotFolder.isDirectory() && slotFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
                    slotFolder.deleteFile();
            }
        }
    }

    staging.deleteRecursively();

    // An old file that could not be put back stays in the hidden folder rather than being lost.
    if (! asideKept)
        aside.deleteRecursively();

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

    // An export that wrote nothing leaves no folder of its own behind (removing a folder removes only an empty one).
    if (filesWritten == 0 && ! folderExisted)
        folder.deleteFile();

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
