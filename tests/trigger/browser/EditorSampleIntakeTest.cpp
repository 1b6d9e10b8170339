/*
 * Checks the editor's sample intake helpers on their own: the tag sort for BIN files, the
 * supported-file check, the exact wording of load and add reports, and the last sample directory
 * during a concurrent state save. namesOf and sorted let sort cases be written as plain names
 * under a fixed /kit folder. reportWith builds SampleLoadReport values with a given count of valid
 * files, a skip count and a message. Most checks need only static calls or an EditorRig; the last
 * one uses a bare processor and a second thread.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorRig.h"

#include <thread>

using editorrig::EditorRig;
using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using Report = Processor::SampleLoadReport;

namespace
{
    // Drops the directories, so expected lists compare by name alone.
    juce::StringArray namesOf (const juce::Array<juce::File>& files)
    {
        juce::StringArray names;
        for (const auto& file : files)
            names.add (file.getFileName());
        return names;
    }

    // Every name gets the same /kit parent, so the path fallback of the sort compares only the
    // names.
    juce::StringArray sorted (const juce::StringArray& names)
    {
        juce::Array<juce::File> files;
        for (const auto& name : names)
            files.add (juce::File ("/kit").getChildFile (name));
        // Sorts the array in place.
        Editor::sortSampleBrowserBinFilesByTags (files);
        return namesOf (files);
    }

    // Sets skippedCount and unsupportedCount to the same value, so every skip reads as
    // unsupported. For example, reportWith (3, 2) formats as " Skipped 2 files unsupported.".
    Report reportWith (int validCount, int skipped, const juce::String& message = {})
    {
        Report report;
        for (int i = 0; i < validCount; ++i)
            report.validFiles.add (juce::File ("/kit/hit" + juce::String (i) + ".wav"));
        report.skippedCount = skipped;
        report.unsupportedCount = skipped;
        report.message = message;
        return report;
    }
}

TEST (EditorSampleIntake, TagSortOrdersByVelocityThenRoundRobinAndKeepsUntaggedOrder)
{
    struct Case
    {
        juce::StringArray input, expected;
    };

    // In the first case, velocity 1 comes before velocity 2. Within v1, snare_v1_rr2 comes ahead
    // of snare_v1, which has no round-robin tag. The untagged kick goes last.
    const Case cases[] = {
        { { "snare_v2_rr1.wav", "kick.wav", "snare_v1.wav", "snare_v1_rr2.wav" },
          { "snare_v1_rr2.wav", "snare_v1.wav", "snare_v2_rr1.wav", "kick.wav" } },
        { { "a_v3.wav", "a_v3_rr2.wav" }, { "a_v3_rr2.wav", "a_v3.wav" } },
        // Without a velocity tag the round-robin tags are not consulted.
        { { "x_rr2.wav", "x_rr1.wav" }, { "x_rr2.wav", "x_rr1.wav" } },
        // A velocity tag of 0 is a tag.
        { { "plain.wav", "b_v1.wav", "b_v0.wav" }, { "b_v0.wav", "b_v1.wav", "plain.wav" } },
        { { "c.wav", "a.wav", "b.wav" }, { "c.wav", "a.wav", "b.wav" } },
        // Equal tags fall back to the path by code point: upper case first.
        { { "b_v1_rr1.wav", "B_v1_rr1.wav", "a_v1_rr1.wav" }, { "B_v1_rr1.wav", "a_v1_rr1.wav", "b_v1_rr1.wav" } },
        { {}, {} },
    };

    // The input list is printed on failure to identify the case.
    for (const auto& c : cases)
        EXPECT_EQ (sorted (c.input), c.expected) << c.input.joinIntoString (", ");
}

TEST (EditorSampleIntake, SupportedSampleFileMustExistAsAFileWithASampleExtension)
{
    EditorRig rig;
    fixtures::TempFolder folder;
    // An upper-case extension still counts.
    const auto kick = folder / "Kick.WAV";
    ASSERT_TRUE (fixtures::writeWav (kick, fixtures::makeImpulse (1, 64, 0), 48000.0));
    const auto ogg = folder / "kick.ogg";
    ASSERT_TRUE (ogg.replaceWithText ("not audio"));
    ASSERT_TRUE ((folder / "drums.wav").createDirectory());

    EXPECT_TRUE (rig.editor->isSupportedSampleFile (kick));
    EXPECT_FALSE (rig.editor->isSupportedSampleFile (folder / "drums.wav"));
    // This file is never written, so it does not exist.
    EXPECT_FALSE (rig.editor->isSupportedSampleFile (folder / "kick.wav"));
    EXPECT_FALSE (rig.editor->isSupportedSampleFile (ogg));
    // A default File is rejected as well.
    EXPECT_FALSE (rig.editor->isSupportedSampleFile (juce::File()));
}

TEST (EditorSampleIntake, MessagesAreWordedExactly)
{
    EditorRig rig;
    // The binTooLarge and matrixFitFailed flags make the formatters show the report's own message.
    // When that message is empty, a fixed text is used instead, as the unfit and
    // sample-set-too-large cases show.
    auto tooLarge = reportWith (2, 0, "BIN too large: 600 MB decoded. Max 512 MB.");
    tooLarge.binTooLarge = true;
    auto unfit = reportWith (2, 0);
    unfit.matrixFitFailed = true;
    auto unfitWithMessage = reportWith (2, 0, "Too many velocity layers. Maximum 12.");
    unfitWithMessage.matrixFitFailed = true;
    const auto skippedTwo = reportWith (3, 2);
    // The suffix comes from the processor's own formatter and is then pinned to exact text, so the
    // formatter and the expectations are checked together.
    const auto skippedText = " Skipped " + Processor::formatSkippedSampleReasons (skippedTwo) + ".";
    ASSERT_EQ (skippedText, " Skipped 2 files unsupported.");

    // A capacity of 0 or below reads as full. A capacity of 1 uses the singular "slot".
    const std::pair<juce::String, juce::String> cases[] = {
        { Editor::formatSampleBrowserBinCapacityMessage (0), "BIN is full. Maximum 60 samples." },
        { Editor::formatSampleBrowserBinCapacityMessage (-4), "BIN is full. Maximum 60 samples." },
        { Editor::formatSampleBrowserBinCapacityMessage (1), "BIN has 1 slot left. Remove samples or load fewer files." },
        { Editor::formatSampleBrowserBinCapacityMessage (2), "BIN has 2 slots left. Remove samples or load fewer files." },

        { rig.editor->formatSampleLoadReport (reportWith (1, 0), "Added", 1), "Added 1 file to BIN." },
        { rig.editor->formatSampleLoadReport (reportWith (3, 0), "added", -1), "added 3 files to BIN." },
        { rig.editor->formatSampleLoadReport (skippedTwo, "Loaded", 3), "Loaded 3 files." + skippedText },
        { rig.editor->formatSampleLoadReport (reportWith (0, 0, "No supported sample files."), "Added", -1),
          "No supported sample files." },
        { rig.editor->formatSampleLoadReport (reportWith (2, 0), "Loaded", 0), "No samples loaded." },
        { rig.editor->formatSampleLoadReport (tooLarge, "Loaded", 2), "BIN too large: 600 MB decoded. Max 512 MB." },
        { rig.editor->formatSampleLoadReport (unfit, "Loaded", 2), "No samples loaded." },
        { rig.editor->formatSampleLoadReport (unfitWithMessage, "Loaded", 2), "Too many velocity layers. Maximum 12." },

        { Editor::formatMatrixSampleAddReport (reportWith (3, 0), {}, 0, 3), "No new samples. 3 samples already in matrix." },
        { Editor::formatMatrixSampleAddReport (reportWith (1, 0), {}, 0, 1), "No new samples. 1 sample already in matrix." },
        { Editor::formatMatrixSampleAddReport (skippedTwo, {}, 0, 2),
          "No new samples. 2 samples already in matrix." + skippedText },
        { Editor::formatMatrixSampleAddReport (reportWith (3, 0), {}, 2, 1),
          "Added 2 samples to matrix. 1 sample already in matrix." },
        { Editor::formatMatrixSampleAddReport (skippedTwo, {}, 1, 0), "Added 1 sample to matrix." + skippedText },
        { Editor::formatMatrixSampleAddReport (reportWith (2, 0), tooLarge, 2, 0), "BIN too large: 600 MB decoded. Max 512 MB." },
        { Editor::formatMatrixSampleAddReport (reportWith (2, 0), [] { Report r; r.binTooLarge = true; return r; }(), 0, 0),
          "Sample set too large." },
        { Editor::formatMatrixSampleAddReport (reportWith (0, 1, "Skipped: \"a.txt\" is not a supported sample file."), {}, 0, 0),
          "Skipped: \"a.txt\" is not a supported sample file." },
        { Editor::formatMatrixSampleAddReport (reportWith (2, 0, "Ready: 2 files."), {}, 0, 0), "No new samples added." },
    };

    // Each failure names its case by index.
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (cases[i].first, cases[i].second) << "case " << i;
}

// A state save on another thread reads the folder while loads on this one write it (run under tsan too).
TEST (EditorSampleIntake, LastSampleDirectoryIsReadSafelyWhileLoadsWriteIt)
{
    // A bare processor is enough, because no editor is needed to track the directory.
    Processor processor;
    fixtures::TempFolder folder;
    juce::Array<juce::File> files;
    for (int i = 0; i < 3; ++i)
    {
        const auto file = folder / ("hit_v" + juce::String (i + 1) + ".wav");
        ASSERT_TRUE (fixtures::writeWav (file, fixtures::makeDecayingNoiseBurst (1, 2400, 48000.0, 0.6f, 0.01f, i + 1), 48000.0));
        files.add (file);
    }

    std::atomic<bool> done { false };
    // Saves state again and again while the main thread loads, so reads and writes of the last
    // directory overlap.
    std::thread saver ([&]
    {
        while (! done.load())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
        }
    });

    // The four loads use files 0, 1, 2, 0 with directories /folder0 to /folder3. At i = 3,
    // files[0] is loaded again.
    for (int i = 0; i < 4; ++i)
        processor.loadSampleSetIntoActiveSlot ({ files[i % 3] }, nullptr, "/folder" + juce::String (i));
    done.store (true);
    saver.join();

    // The value from the last load, i = 3, is the one that remains.
    EXPECT_EQ (processor.getLastSampleDirectory(), "/folder3");
}
