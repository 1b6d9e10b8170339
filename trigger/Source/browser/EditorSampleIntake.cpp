// Sample intake rules and messages of the plug-in editor: which files count, their tag order, the report texts.
#include "PluginEditor.h"

#include <algorithm>
#include <limits>
#include <vector>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    // Singular only for exactly one, so 0 reads "0 samples".
    juce::String countWithSamples (int count)
    {
        return juce::String (count) + (count == 1 ? " sample" : " samples");
    }

    // Empty when nothing was skipped; otherwise a sentence with a leading space whose wording of
    // reasons comes from the processor, so it can be appended straight after a full stop.
    juce::String skippedSuffix (const Processor::SampleLoadReport& report)
    {
        return report.skippedCount > 0 ? " Skipped " + Processor::formatSkippedSampleReasons (report) + "."
                                       : juce::String();
    }
}

// An empty path is refused first; existsAsFile is true only for a file present on disk, so a
// folder with a sample-like name is refused too.
bool Editor::isSupportedSampleFile (const juce::File& file) const
{
    // The name first: it costs no look at the disk.
    return file.getFullPathName().isNotEmpty() && Processor::isSupportedSampleFile (file) && file.existsAsFile();
}

// Reorders in place: files with a velocity tag come first, by velocity, then by round robin tag
// with untagged round robin last, then by full path; files without a velocity tag follow in their
// input order.
void Editor::sortSampleBrowserBinFilesByTags (juce::Array<juce::File>& files)
{
    struct TaggedFile
    {
        juce::File file;
        // Position in the input, the only key that files without a velocity tag are ordered by.
        int inputIndex = 0;
        // Negative means no velocity tag; 0 is a tag and sorts first.
        int velocityTag = -1;
        // 0 stands for none, also when the parsed value is 0 or below.
        int roundRobinTag = 0;
    };

    std::vector<TaggedFile> tagged;
    tagged.reserve ((size_t) files.size());
    for (int i = 0; i < files.size(); ++i)
    {
        const auto name = files.getReference (i).getFileNameWithoutExtension();
        const auto roundRobin = Processor::parseSampleFileTagValue (name, Processor::roundRobinTagPrefixes());
        tagged.push_back ({ files.getReference (i), i,
                            Processor::parseSampleFileTagValue (name, Processor::velocityTagPrefixes()),
                            roundRobin > 0 ? roundRobin : 0 });
    }

    // Sends files without a round robin tag after the tagged ones of the same velocity: tags 2,
    // none, 1 sort as 1, 2, none.
    const auto roundRobinKey = [] (const TaggedFile& t)
    {
        return t.roundRobinTag > 0 ? t.roundRobinTag : std::numeric_limits<int>::max();
    };

    std::stable_sort (tagged.begin(), tagged.end(), [&roundRobinKey] (const TaggedFile& a, const TaggedFile& b)
    {
        const auto aTagged = a.velocityTag >= 0, bTagged = b.velocityTag >= 0;
        if (aTagged != bTagged)
            return aTagged;
        if (! aTagged)
            return a.inputIndex < b.inputIndex;
        if (a.velocityTag != b.velocityTag)
            return a.velocityTag < b.velocityTag;
        if (roundRobinKey (a) != roundRobinKey (b))
            return roundRobinKey (a) < roundRobinKey (b);
        // By code point, case-sensitive: never the locale's collation.
        return a.file.getFullPathName().compare (b.file.getFullPathName()) < 0;
    });

    // Cleared and refilled with the same files, so the count is unchanged.
    files.clearQuick();
    for (const auto& t : tagged)
        files.add (t.file);
}

// Any count of 0 or below reads as full; the 60 in the text is fixed here, not taken from a count.
juce::String Editor::formatSampleBrowserBinCapacityMessage (int slotsLeft)
{
    if (slotsLeft < 1)
        return "BIN is full. Maximum 60 samples.";

    return "BIN has " + juce::String (slotsLeft) + (slotsLeft == 1 ? " slot" : " slots")
         + " left. Remove samples or load fewer files.";
}

juce::String Editor::formatSampleLoadReport (const Processor::SampleLoadReport& report, const juce::String& verb,
                                             int fileCount) const
{
    // A negative count means the report's own valid files are counted.
    if (fileCount < 0)
        fileCount = report.validFiles.size();

    // A too-large set, a failed matrix fit or no files shows the report's message, or a fallback
    // when it has none.
    if (report.binTooLarge || fileCount < 1 || report.matrixFitFailed)
        return report.message.isNotEmpty() ? report.message : juce::String ("No samples loaded.");

    // With "Added" and 3 files the text is "Added 3 files to BIN." followed by any skipped
    // sentence.
    auto text = verb + " " + juce::String (fileCount) + (fileCount == 1 ? " file" : " files");
    if (verb.equalsIgnoreCase ("Added"))
        text += " to BIN";

    return text + "." + skippedSuffix (report);
}

juce::String Editor::formatMatrixSampleAddReport (const Processor::SampleLoadReport& validationReport,
                                                  const Processor::SampleLoadReport& loadReport, int addedCount,
                                                  int alreadyInMatrixCount)
{
    // Only duplicates dropped wins over every other outcome, skipped files noted after it.
    if (addedCount < 1 && alreadyInMatrixCount >= 1)
        return "No new samples. " + countWithSamples (alreadyInMatrixCount) + " already in matrix."
             + skippedSuffix (validationReport);

    if (loadReport.binTooLarge)
        return loadReport.message.isNotEmpty() ? loadReport.message : juce::String ("Sample set too large.");

    if (addedCount < 1)
    {
        // The validation message is used only when nothing was valid or something was skipped.
        if (validationReport.message.isNotEmpty()
            && (validationReport.validFiles.isEmpty() || validationReport.skippedCount > 0))
            return validationReport.message;
        return "No new samples added.";
    }

    // Added 2 with 1 already loaded reads "Added 2 samples to matrix. 1 sample already in matrix."
    auto text = "Added " + countWithSamples (addedCount) + " to matrix.";
    if (alreadyInMatrixCount > 0)
        text += " " + countWithSamples (alreadyInMatrixCount) + " already in matrix.";
    return text + skippedSuffix (validationReport);
}
