/*
 * Checks sample files by their headers before a load and composes the report shown for it.
 * validateSampleFilesForLoad counts repeated files apart and runs checkSampleFile on the rest in
 * list order. That check records at most one refusal per file and returns the file's decoded size.
 * The sizes are summed, and wordSampleLoadReport writes the message.
 * validateSampleFilesForMatrixLoad adds the slot's cell limit and, in automatic mode, the tag
 * layout check. After decoding, countUndecodedSampleFiles moves accepted files that failed into
 * the unreadable count and rewords the same report.
 */
#include "PluginProcessor.h"
#include "samples/SamplePaths.h"
#include "platform/RegularFileStream.h"
#include "RateConversion.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
    using Report = NewProjectAudioProcessor::SampleLoadReport;

    constexpr double maxSampleSeconds = 30.0;
    constexpr std::int64_t maxDecodedSamplesPerFile = NewProjectAudioProcessor::maxDecodedSamplesPerSampleFile;
    // Four bytes per decoded sample. The per-file check itself counts samples; this byte figure
    // only appears in the refusal text.
    constexpr std::int64_t maxDecodedBytesPerFile = maxDecodedSamplesPerFile * 4;
    constexpr std::int64_t maxDecodedBytesPerSet = 536870912; // 512 MB
    // Frame counts beyond an int's range are refused as too large.
    constexpr std::int64_t maxFramesPerFile = std::numeric_limits<int>::max();
    constexpr double bytesPerMegabyte = 1048576.0;

    // One decimal below 10, otherwise the general form (at most six significant digits, no trailing zeros).
    juce::String formatMegabytes (double megabytes)
    {
        return megabytes < 10.0 ? juce::String (megabytes, 1) : juce::String (megabytes, 0);
    }

    juce::String formatMegabytesOf (std::int64_t bytes)
    {
        return formatMegabytes ((double) bytes / bytesPerMegabyte);
    }

    // Whole seconds as two-digit minutes and seconds: 45 s is 00:45, 90 s is 01:30.
    juce::String formatMinutesSeconds (std::int64_t seconds)
    {
        return juce::String (seconds / 60).paddedLeft ('0', 2) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
    }

    juce::String quotedName (const juce::File& file)
    {
        return "\"" + file.getFileName() + "\"";
    }

    juce::String countWithFiles (int count)
    {
        return juce::String (count) + (count == 1 ? " file" : " files");
    }

    std::int64_t saturatingAdd (std::int64_t total, std::int64_t bytes)
    {
        // Callers pass only non-negative sizes, so only upward overflow is guarded. A sum that
        // would pass the int64 maximum stays at it, which is still over the set limit.
        return total > std::numeric_limits<std::int64_t>::max() - bytes ? std::numeric_limits<std::int64_t>::max()
                                                                          : total + bytes;
    }

    // Whether a tagged set can be placed by its tags into 12 velocity columns of 5 round robins.
    bool validateSampleFilesFitMatrix (const juce::Array<juce::File>& files,
                                       NewProjectAudioProcessor::MatrixMappingMode mode, juce::String* errorText)
    {
        using Processor = NewProjectAudioProcessor;
        // Manual mode is accepted without looking at any tag.
        if (mode == Processor::MatrixMappingMode::manual)
            return true;

        const auto refuse = [errorText] (const juce::String& text)
        {
            if (errorText != nullptr)
                *errorText = text;
            return false;
        };

        std::vector<Processor::ParsedTags> tags;
        for (const auto& file : files)
            tags.push_back (Processor::parseSampleFileTags (file));

        // One untagged file sends the whole set to loudness placement, which needs no tag checks.
        for (const auto& t : tags)
            if (t.velocityTag < 0)
                return true;

        // Velocity tag 0 passes here; only values above 12 and round robins above 5 are refused.
        for (const auto& t : tags)
        {
            if (t.velocityTag > Processor::matrixVelocityColumns)
                return refuse ("Velocity tag out of range. Use V1-V12.");
            if (t.roundRobinTag > Processor::matrixRoundRobinRows)
                return refuse ("Round-robin tag out of range. Use RR1-RR5.");
        }

        // V0 is placed as velocity value 0, the lowest possible column.
        const auto velocityValue = [] (const Processor::ParsedTags& t) { return t.velocityTag < 1 ? 0 : t.velocityTag; };

        std::vector<int> velocities;
        for (const auto& t : tags)
            velocities.push_back (velocityValue (t));
        std::sort (velocities.begin(), velocities.end());
        // The distinct sorted velocities are the columns: tags V2, V7, V7, V11 give columns 2, 7
        // and 11 at indexes 0, 1 and 2. With V0 present there can be thirteen distinct values,
        // which the next check refuses.
        velocities.erase (std::unique (velocities.begin(), velocities.end()), velocities.end());
        if ((int) velocities.size() > Processor::matrixVelocityColumns)
            return refuse ("Too many velocity layers. Maximum 12.");

        std::vector<int> untaggedRoundRobins (velocities.size(), 0);
        std::vector<std::pair<int, int>> claimed;
        for (const auto& t : tags)
        {
            // A file's column is the index of its velocity among the distinct values. lower_bound
            // always lands on it, because every value was put into the list.
            const auto column = (int) (std::lower_bound (velocities.begin(), velocities.end(), velocityValue (t))
                                       - velocities.begin());
            // RR0 or no round-robin tag takes whichever row of the column is free, so such a file
            // is only counted.
            if (t.roundRobinTag == 0)
            {
                ++untaggedRoundRobins[(size_t) column];
                continue;
            }

            const std::pair<int, int> target { column, t.roundRobinTag };
            // Two files with the same column and round robin are refused. The message shows the
            // file's raw tags.
            if (std::find (claimed.begin(), claimed.end(), target) != claimed.end())
                return refuse ("Duplicate target: V" + juce::String (t.velocityTag) + " RR"
                               + juce::String (t.roundRobinTag) + ".");
            claimed.push_back (target);
        }

        for (size_t column = 0; column < velocities.size(); ++column)
        {
            const auto tagged = std::count_if (claimed.begin(), claimed.end(),
                                               [column] (const auto& pair) { return pair.first == (int) column; });
            // Untagged files fill the rows that tagged ones leave, so the sum per column must fit:
            // RR1, RR2 and four untagged files make 6, which is over 5.
            if (tagged + untaggedRoundRobins[column] > Processor::matrixRoundRobinRows)
                return refuse ("Too many round robins for V" + juce::String (velocities[column]) + ". Maximum 5.");
        }

        return true;
    }

    enum class Refusal { unreadable, unsupported, tooLong, tooLarge };

    void refuse (Report& report, Refusal reason, const juce::String& text)
    {
        // Each refusal adds one to the total and one to exactly one reason counter.
        ++report.skippedCount;
        switch (reason)
        {
            case Refusal::unreadable:  ++report.unreadableCount;  break;
            case Refusal::unsupported: ++report.unsupportedCount; break;
            case Refusal::tooLong:     ++report.tooLongCount;     break;
            case Refusal::tooLarge:    ++report.tooLargeCount;    break;
        }

        // The first refusal's text stands.
        if (report.message.isEmpty())
            report.message = text;
    }

    // Checks one file by its header only, sized at the engine rate it will be held at; returns its decoded size in
    // bytes, or -1 after recording a refusal.
    std::int64_t checkSampleFile (juce::AudioFormatManager& formats, const juce::File& file, double engineRate,
                                  Report& report)
    {
        using Processor = NewProjectAudioProcessor;
        const auto name = quotedName (file);
        const auto unreadableText = "Skipped: " + name + " could not be read.";

        // Opened once without blocking; a pipe, device or folder with a sample's name is refused here.
        auto stream = VastrinFiles::openRegularFile (file);
        // The file is opened before its extension is looked at, so a file that cannot be opened
        // counts as unreadable whatever its extension.
        if (stream == nullptr)
        {
            refuse (report, Refusal::unreadable, unreadableText);
            return -1;
        }

        if (! Processor::isSupportedSampleFile (file))
        {
            refuse (report, Refusal::unsupported, "Skipped: " + name + " is not a supported sample file.");
            return -1;
        }

        // The opened stream is handed over, so the file is not opened a second time.
        const auto reader = Processor::createSampleFileReader (formats, file, std::move (stream));
        // No channels, no frames, or a rate that is zero, negative or NaN counts as unreadable.
        // The negated comparison is what catches NaN.
        if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples < 1 || ! (reader->sampleRate > 0.0))
        {
            refuse (report, Refusal::unreadable, unreadableText);
            return -1;
        }

        const auto frames = reader->lengthInSamples;
        const auto channels = (std::int64_t) reader->numChannels;
        const auto seconds = (double) frames / reader->sampleRate;

        if (seconds > maxSampleSeconds)
        {
            // The duration is shown rounded up, so a 30.2 s file reads 00:31 against a maximum of
            // 00:30.
            const auto shownSeconds = (std::int64_t) juce::jmax (0.0, std::ceil (seconds));
            refuse (report, Refusal::tooLong,
                    "Skipped: " + name + " is " + formatMinutesSeconds (shownSeconds) + ". Max "
                        + formatMinutesSeconds ((std::int64_t) maxSampleSeconds) + ".");
            return -1;
        }

        // The file is held at the engine's rate, and read and checked at its own: the longer of the two must
        // fit, or a header claiming billions of frames at a rate of gigahertz would hold this thread for hours.
        const auto heldFrames = framesAtRate (frames, reader->sampleRate, engineRate);
        const auto longest = std::max<std::int64_t> (frames, heldFrames);
        // longest is at least 1 because lengthInSamples was checked, so the division is defined.
        // The second test keeps longest × channels × 4 inside int64 for the products below.
        if (longest > maxFramesPerFile || channels > std::numeric_limits<std::int64_t>::max() / 4 / longest)
        {
            refuse (report, Refusal::tooLarge, "Skipped: " + name + " is too large to load.");
            return -1;
        }

        // The limit is in samples over all channels: the longer of the file and held lengths,
        // times the channel count.
        if (longest * channels > maxDecodedSamplesPerFile)
        {
            refuse (report, Refusal::tooLarge,
                    "Skipped: " + name + " is " + formatMegabytesOf (longest * channels * 4) + " MB" + " decoded. Max "
                        + formatMegabytesOf (maxDecodedBytesPerFile) + " MB" + ".");
            return -1;
        }

        // The limit of a load counts what is held.
        return heldFrames * channels * 4;
    }

    // The summary once every file was checked (or decoded): the first refusal's text stays only when it is the
    // only outcome.
    void wordSampleLoadReport (Report& report)
    {
        const auto accepted = report.validFiles.size();

        // The set's size outranks everything, even accepted files: the message then names only the
        // total.
        if (report.totalDecodedBytes > maxDecodedBytesPerSet)
        {
            report.binTooLarge = true;
            report.message = "BIN too large: " + formatMegabytesOf (report.totalDecodedBytes) + " MB" + " decoded. Max "
                           + formatMegabytesOf (maxDecodedBytesPerSet) + " MB" + ".";
        }
        else if (accepted > 0)
        {
            // Example: 3 accepted and 1 too long gives "Ready: 3 files. Skipped 1 file too long."
            report.message = "Ready: " + countWithFiles (accepted) + ".";
            if (report.skippedCount > 0)
                report.message += " Skipped " + NewProjectAudioProcessor::formatSkippedSampleReasons (report) + ".";
        }
        else if (report.message.isEmpty())
        {
            // Nothing was accepted and nothing refused, as with an empty list.
            report.message = "No supported sample files.";
        }
        else if (report.skippedCount >= 2)
        {
            // Two or more refusals replace the first one's text with counts, for example "Skipped
            // 2 files. 1 file too long, 1 file unreadable." With exactly one refusal, that
            // refusal's own text stays.
            report.message = "Skipped " + juce::String (report.skippedCount) + " files" + ". "
                           + NewProjectAudioProcessor::formatSkippedSampleReasons (report) + ".";
        }
    }
}

std::unique_ptr<juce::AudioFormatReader> NewProjectAudioProcessor::createSampleFileReader (
    juce::AudioFormatManager& formats, const juce::File& file, std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        stream = VastrinFiles::openRegularFile (file);
    if (stream == nullptr)
        return nullptr;

    // The formats that claim the file's extension, in the manager's order, each given the same descriptor.
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        // canHandleFile judges by the extension. Rewinding to 0 undoes whatever an earlier format
        // read before it gave up, and a stream that cannot rewind skips that format.
        if (! format->canHandleFile (file) || ! stream->setPosition (0))
            continue;

        // Passing false leaves the stream with the unique_ptr when opening fails, so the next
        // format can try the same stream.
        if (auto* reader = format->createReaderFor (stream.get(), false))
        {
            stream.release(); // the reader owns it now
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }
    }

    return nullptr;
}

void NewProjectAudioProcessor::countUndecodedSampleFiles (SampleLoadReport& report, const juce::Array<juce::File>& undecoded)
{
    // Only files that were accepted can be dropped, and each one is counted once however often it
    // appears in undecoded.
    const SampleFileSet accepted (report.validFiles);
    SampleFileSet dropped;
    for (const auto& file : undecoded)
        if (accepted.contains (file) && dropped.insert (file))
            refuse (report, Refusal::unreadable, "Skipped: " + quotedName (file) + " could not be read.");

    if (dropped.size() > 0)
        report.validFiles.removeIf ([&dropped] (const juce::File& f) { return dropped.contains (f); });

    // The text is cleared so that wordSampleLoadReport writes it again for the shortened list and
    // the new counts.
    report.message = {};
    wordSampleLoadReport (report);
}

juce::String NewProjectAudioProcessor::formatSkippedSampleReasons (const SampleLoadReport& report)
{
    juce::StringArray reasons;
    const auto addReason = [&reasons] (int count, const char* reason)
    {
        if (count > 0)
            reasons.add (countWithFiles (count) + " " + reason);
    };

    addReason (report.tooLongCount, "too long");
    addReason (report.tooLargeCount, "too large");
    addReason (report.unreadableCount, "unreadable");
    addReason (report.unsupportedCount, "unsupported");

    // Reasons come in a fixed order: 2 too long and 1 unreadable give "2 files too long, 1 file
    // unreadable". When no reason is counted, only the skipped total is shown.
    return reasons.isEmpty() ? countWithFiles (report.skippedCount) : reasons.joinIntoString (", ");
}

bool NewProjectAudioProcessor::isSupportedSampleFile (const juce::File& file)
{
    // The extension is compared lower-cased, so "Kick.WAV" passes.
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac"
        || extension == ".mp3";
}

bool NewProjectAudioProcessor::containsSampleFile (const juce::Array<juce::File>& files, const juce::File& file)
{
    return std::any_of (files.begin(), files.end(), [&file] (const juce::File& f) { return isSameSampleFile (f, file); });
}

NewProjectAudioProcessor::SampleLoadReport
    NewProjectAudioProcessor::validateSampleFilesForLoad (const juce::Array<juce::File>& files) const
{
    SampleLoadReport report;
    report.requestedCount = files.size();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The rate is read once, so every file in the list is sized at the same rate.
    const auto engineRate = sampleDecodingRate.load();

    SampleFileSet seen;
    for (const auto& file : files)
    {
        // A repeat goes to duplicateCount, not to the skipped total, and leaves no message.
        if (! seen.insert (file))
        {
            ++report.duplicateCount;
            continue;
        }

        const auto bytes = checkSampleFile (formats, file, engineRate, report);
        if (bytes >= 0)
        {
            report.totalDecodedBytes = saturatingAdd (report.totalDecodedBytes, bytes);
            report.validFiles.add (file);
        }
    }

    wordSampleLoadReport (report);
    return report;
}

NewProjectAudioProcessor::SampleLoadReport
    NewProjectAudioProcessor::validateSampleFilesForMatrixLoad (const juce::Array<juce::File>& files) const
{
    auto report = validateSampleFilesForLoad (files);
    // With nothing to place, or the set already refused for its size, the matrix checks are
    // skipped.
    if (report.validFiles.isEmpty() || report.binTooLarge)
        return report;

    MatrixMappingMode mode;
    {
        // The active slot's mode is read under matrixMutex, after the index has passed through
        // limitSlotIndex.
        const std::lock_guard<std::mutex> lock (matrixMutex);
        mode = matrixSlots[(size_t) limitSlotIndex (activeSlot.load())].mode;
    }

    juce::String refusal;
    // The count check comes first; tag layout is checked only in automatic mode.
    if (report.validFiles.size() > matrixCellCount)
        refusal = "BIN full. Maximum 60 samples.";
    else if (mode == MatrixMappingMode::automatic)
        validateSampleFilesFitMatrix (report.validFiles, mode, &refusal);

    // A matrix refusal replaces the summary and sets matrixFitFailed. validFiles and the counts
    // stay as validated.
    if (refusal.isNotEmpty())
    {
        report.matrixFitFailed = true;
        report.message = refusal;
    }

    return report;
}
