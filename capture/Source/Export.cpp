#include "PluginProcessor.h"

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

    juce::String defaultSlotFolderName (int slot)
    {
        return "SLOT" + juce::String (slot + 1);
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
                name = defaultSlotFolderName (slot);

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
                const auto suffix = "_" + defaultSlotFolderName (slot);

                // A name at its full length is shortened to make room, which can bring back a taken name.
                for (int round = 0; round < numSlots && isTaken (name); ++round)
                    name = cutToBytes (name, maxBytes - bytesOf (suffix)) + suffix;

                if (isTaken (name))
                {
                    name = defaultSlotFolderName (slot);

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

    // A file counts as written only when its writer has finished it and the finished file holds every frame.
    bool isCompleteWav (const juce::File& file, int channels, int frames, double sampleRate)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            return false;

        const auto dataBytes = (juce::int64) frames * channels * (exportBitsPerSample / 8);

        return (int) reader->numChannels == channels
            && reader->lengthInSamples == frames
            && reader->bitsPerSample == (unsigned int) exportBitsPerSample
            && reader->sampleRate == sampleRate
            && file.getSize() >= dataBytes;
    }

    // Writes the file beside its target and moves it into place only when complete, so a failed write
    // leaves an earlier file of that name untouched. The temporary name is short: one made from the target's
    // name would pass the name length limit where the target just fits.
    bool writeWavFile (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        juce::TemporaryFile temporary (target, target.getParentDirectory().getNonexistentChildFile (".export", ".tmp", false));
        const auto& file = temporary.getFile();

        {
            auto stream = std::make_unique<juce::FileOutputStream> (file, fileBufferBytes);

            if (stream->failedToOpen())
                return false;

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), sampleRate,
                                     juce::AudioChannelSet::canonicalChannelSet (audio.getNumChannels()),
                                     exportBitsPerSample, {}, 0));

            if (writer == nullptr)
                return false;

            stream.release();   // the writer owns it now

            if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
                return false;
        }   // deleting the writer completes the header and closes the file

        if (! isCompleteWav (file, audio.getNumChannels(), audio.getNumSamples(), sampleRate))
            return false;

        return file.replaceFileIn (target);
    }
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

    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
    {
        message = cannotCreateExportFolderMessage;
        return false;
    }

    const auto isExported = [&] (const CapturedSample& take, int slot)
    {
        const auto start = take.channelStart[(size_t) slot];
        const auto count = take.channelCount[(size_t) slot];
        return start >= 0 && count > 0 && take.audio.getNumChannels() >= start + count
            && (includeDisabledSlots || slotActive[(size_t) slot]);
    };

    auto base = legalEntryName (baseName);

    if (base.isEmpty())
        base = "autosample";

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

    base = cutToBytes (base, juce::jmax (baseShareBytes, namePairBytes - longestFolderBytes));
    const auto folderNameBytes = namePairBytes - bytesOf (base);

    int filesWritten = 0;
    int filesAttempted = 0;
    bool everyItemWritten = true;

    for (const auto& item : items)
    {
        const auto& take = *item.take;
        const auto folderNames = slotFolderNames (take, folderNameBytes);
        const auto sampleRate = take.sampleRate > 0.0 ? take.sampleRate : deviceRate;
        int itemFilesWritten = 0;
        int itemFilesAttempted = 0;

        for (int slot = 0; slot < numCaptureSlots; ++slot)
        {
            if (! isExported (take, slot))
                continue;

            ++filesAttempted;
            ++itemFilesAttempted;

            // A gain that is no number would write silence: such a file is never counted as written.
            const auto gain = slotGain[(size_t) slot];

            if (! std::isfinite (gain))
                continue;

            const auto& slotFolderName = folderNames[(size_t) slot];
            const auto slotFolder = entryIn (folder, slotFolderName);

            if (! slotFolder.createDirectory().wasOk() || ! slotFolder.isDirectory())
                continue;

            const auto fileName = base + "_" + slotFolderName + "_v" + twoDigits (item.column + 1)
                                + "_rr" + twoDigits (item.row + 1) + ".wav";

            const auto start = take.channelStart[(size_t) slot];
            const auto count = take.channelCount[(size_t) slot];
            const auto frames = take.audio.getNumSamples();
            juce::AudioBuffer<float> slotAudio (count, frames);

            for (int channel = 0; channel < count; ++channel)
                slotAudio.copyFrom (channel, 0, take.audio, start + channel, 0, frames);

            if (! take.audio.hasBeenCleared())
                slotAudio.applyGain (gain);

            if (writeWavFile (entryIn (slotFolder, fileName), slotAudio, sampleRate))
            {
                ++filesWritten;
                ++itemFilesWritten;
            }
        }

        if (itemFilesAttempted == 0 || itemFilesWritten != itemFilesAttempted)
            everyItemWritten = false;
    }

    if (summary != nullptr)
    {
        summary->filesWritten = filesWritten;
        summary->filesAttempted = filesAttempted;
        summary->cellsExported = cellsExported;
    }

    const auto allFilesWritten = filesAttempted > 0 && filesWritten == filesAttempted;

    // The session counts as exported only when every stored take reached disk. Takes left without a cell,
    // takes whose slots were all left out, and takes stored while the files were written keep the flag set.
    if (allFilesWritten && everyItemWritten && everyTakePlaced)
    {
        const std::lock_guard<std::mutex> lock (samplesLock);

        if (capturedSamples.size() == takesAtCopy)
            hasUnexportedSamples = false;
    }

    message = "Exported " + juce::String (filesWritten) + " / " + juce::String (filesAttempted) + " WAV files";
    return allFilesWritten;
}
