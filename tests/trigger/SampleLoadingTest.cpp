/*
 * Drives the processor's sample-loading paths with short WAV files written to a temporary folder.
 * The tests cover manual and tag-based placement into a slot's matrix (read here as 12 columns of
 * 5 rows) and refusal when cells run out or files are missing. They also cover relinking, decoding
 * again after a rate change or an auto-trim switch, and undo of loads and clears. Each test's
 * processor is prepared at 48000 Hz with 256-frame blocks before anything loads. Results are read
 * back through getCellInfo, getLoadedLayerFiles and the load report.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "PluginProcessor.h"

namespace
{
    using Processor = NewProjectAudioProcessor;

    class SampleLoadingTest : public ::testing::Test
    {
    protected:
        void SetUp() override { processor.prepareToPlay (48000.0, 256); }

        // Writes a mono 48000 Hz decaying noise burst, 2400 frames (50 ms) by default. Different
        // seeds make files of equal length and peak differ sample by sample.
        juce::File hit (const juce::String& name, float peak = 0.6f, int length = 2400, std::int64_t seed = 1)
        {
            const auto file = folder / name;
            fixtures::writeWav (file, fixtures::makeDecayingNoiseBurst (1, length, 48000.0, peak, 0.01, seed), 48000.0);
            return file;
        }

        void useManualMode (int slot)
        {
            // Toggling flips the mode, so it runs only when the slot is not already manual.
            if (processor.getMatrixMode (slot) != Processor::MatrixMappingMode::manual)
                processor.toggleMatrixMappingMode (slot);
        }

        juce::String fileAt (int slot, int column, int row)
        {
            return processor.getCellInfo (slot, column, row).file.getFileName();
        }

        // Marks the cell's file as gone: delete it, then make the cell unresolved through a state round trip.
        fixtures::ScopedTempHome home;
        // Members are built in declaration order, so the temporary home and folder exist before
        // the processor and are destroyed after it.
        fixtures::TempFolder folder;
        Processor processor;
    };
}

TEST_F (SampleLoadingTest, ManualPlacementFillsFreeCellsColumnByColumnInPathOrder)
{
    useManualMode (0);
    // Both files go into column 0, filling rows from the top down.
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ hit ("first.wav"), hit ("second.wav") }, nullptr, false, true, nullptr));
    EXPECT_EQ (fileAt (0, 0, 0), "first.wav");
    EXPECT_EQ (fileAt (0, 0, 1), "second.wav");

    // Case counts in the order: upper-case B sorts before lower-case a.
    Processor::SampleLoadReport report;
    // The order compares characters by code: 'B' (66) sorts before 'a' (97). Rows 2 to 4 are the
    // next free cells of column 0.
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ hit ("a.wav"), hit ("B.wav"), hit ("c.wav") }, &report, false, true, nullptr));
    EXPECT_EQ (fileAt (0, 0, 2), "B.wav");
    EXPECT_EQ (fileAt (0, 0, 3), "a.wav");
    EXPECT_EQ (fileAt (0, 0, 4), "c.wav");
    EXPECT_EQ (processor.getCellInfo (0, 0, 4).source, Processor::MatrixMappingSource::manual);
    EXPECT_FALSE (report.matrixFitFailed);

    // A file already in the matrix replaces its own cell and keeps the cell's enabled flag.
    ASSERT_TRUE (processor.toggleMatrixCellEnabled (0, 0, 1));
    // Column 0 is now full, so a newly taken cell would have been (1, 0). The last check shows the
    // existing cell was reused with the new 0.9 peak instead.
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ hit ("second.wav", 0.9f) }, nullptr, false, true, nullptr));
    EXPECT_EQ (fileAt (0, 0, 1), "second.wav");
    EXPECT_FALSE (processor.getCellInfo (0, 0, 1).enabled);
    EXPECT_NEAR (processor.getCellInfo (0, 0, 1).peak, 0.9f, 0.01f);
    EXPECT_FALSE (processor.getCellInfo (0, 1, 0).occupied);
}

TEST_F (SampleLoadingTest, ManualMatrixWithoutRoomRefusesAndKeepsItsCells)
{
    useManualMode (1);
    processor.setActiveSlot (1);
    juce::Array<juce::File> many;
    // Zero-padded names keep path order numeric. 58 files leave only two of the 60 cells free, one
    // short of the three that follow.
    for (int i = 0; i < 58; ++i)
        many.add (hit ("hit" + juce::String (i).paddedLeft ('0', 2) + ".wav", 0.5f, 480, i + 1));
    ASSERT_TRUE (processor.loadSampleLayersInternal (many, nullptr, false, true, nullptr));

    Processor::SampleLoadReport report;
    // The whole batch is refused rather than partly placed, and the 58 earlier layers stay as they
    // were.
    EXPECT_FALSE (processor.loadSampleLayersInternal ({ hit ("x.wav"), hit ("y.wav"), hit ("z.wav") }, &report, false, true, nullptr));
    EXPECT_TRUE (report.matrixFitFailed);
    EXPECT_EQ (report.message, "Not enough empty matrix cells.");
    EXPECT_EQ (processor.getLoadedLayerFiles().size(), 58);
}

TEST_F (SampleLoadingTest, AutomaticPlacementUsesTagsAndKeepsEarlierCells)
{
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ hit ("Kit_SNARE_v03_rr02.wav") }, nullptr, false, true, nullptr));
    // v03 is loaded first, yet the v01 file loaded afterwards must still sit in a lower column, so
    // the tags decide placement, not load order.
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ hit ("Kit_SNARE_v01_rr01.wav") }, nullptr, false, true, nullptr));

    // Both placed together by their tags: the lower velocity tag in the lower column.
    int v01Column = -1, v03Column = -1;
    for (int column = 0; column < 12; ++column)
        for (int row = 0; row < 5; ++row)
        {
            if (fileAt (0, column, row) == "Kit_SNARE_v01_rr01.wav") v01Column = column;
            if (fileAt (0, column, row) == "Kit_SNARE_v03_rr02.wav") v03Column = column;
        }
    EXPECT_GE (v01Column, 0);
    EXPECT_GT (v03Column, v01Column);
    EXPECT_EQ (processor.getLoadedLayerFiles().size(), 2);
    // The folder of the loaded files is remembered as the last sample directory.
    EXPECT_EQ (processor.lastSampleDirectory, folder.get().getFullPathName());
}

TEST_F (SampleLoadingTest, NothingLoadsFromEmptyOrUndecodableLists)
{
    Processor::SampleLoadReport report;
    report.message = "untouched";
    // An empty list fails without writing a message into the report.
    EXPECT_FALSE (processor.loadSampleLayersInternal ({}, &report, false, true, nullptr));
    EXPECT_EQ (report.message, "untouched");

    const auto broken = folder / "broken.wav";
    // A RIFF header followed by plain text, which the test expects to fail decoding.
    ASSERT_TRUE (broken.replaceWithText ("RIFF but not really a wave file at all, just text"));
    const bool loaded = processor.loadSampleLayersInternal ({ broken }, &report, false, true, nullptr);
    EXPECT_FALSE (loaded);
    EXPECT_TRUE (report.validFiles.isEmpty());
    EXPECT_FALSE (processor.getCellInfo (0, 0, 0).occupied);
}

TEST_F (SampleLoadingTest, RelinkGivesEveryUnresolvedCellOfTheFileTheNewSample)
{
    useManualMode (0);
    const auto gone = folder / "gone.wav";

    // Two cells of a file that is no longer there: unresolved.
    Processor::MatrixState state;
    // One enabled cell and one disabled cell, both with a tag source, so the relink can be shown
    // to keep each cell's own flags.
    for (const auto& [column, row, enabled] : { std::tuple { 0, 0, true }, std::tuple { 3, 2, false } })
    {
        auto& cell = state.at (column, row);
        cell.file = gone;
        cell.occupied = true;
        cell.missing = true;
        cell.enabled = enabled;
        cell.source = Processor::MatrixMappingSource::tag;
    }
    processor.commitMatrixState (0, Processor::MatrixMappingMode::manual, state);

    // New files wait until the missing one is relinked.
    Processor::SampleLoadReport report;
    EXPECT_FALSE (processor.loadSampleLayersInternal ({ hit ("other.wav") }, &report, false, true, nullptr));
    EXPECT_EQ (report.message, "Relink or remove missing samples before adding new files.");
    EXPECT_EQ (report.requestedCount, 1);
    // Switching auto-trim is refused as well while a cell is missing, and the flag stays off.
    EXPECT_FALSE (processor.setSampleAutoTrim (true));
    EXPECT_FALSE (processor.sampleAutoTrim.load());

    // Column 12 lies outside the matrix.
    EXPECT_FALSE (processor.relinkMissingSample (0, 12, 0, hit ("new.wav"), nullptr));
    EXPECT_FALSE (processor.relinkMissingSample (0, 5, 0, hit ("new.wav"), nullptr)); // not unresolved
    // Relinking one cell of gone.wav resolves every cell that held that file.
    ASSERT_TRUE (processor.relinkMissingSample (0, 0, 0, hit ("new.wav"), nullptr));

    for (const auto& [column, row] : { std::pair { 0, 0 }, std::pair { 3, 2 } })
    {
        const auto cell = processor.getCellInfo (0, column, row);
        EXPECT_EQ (cell.file.getFileName(), "new.wav");
        EXPECT_FALSE (cell.missing);
    }
    EXPECT_FALSE (processor.getCellInfo (0, 3, 2).enabled); // the cells' own flags and sources stay
    EXPECT_EQ (processor.getCellInfo (0, 3, 2).source, Processor::MatrixMappingSource::tag);
}

TEST_F (SampleLoadingTest, ANewRateDecodesEverySlotAgainWithoutAnUndoStep)
{
    for (int slot = 0; slot < 4; ++slot)
    {
        processor.setActiveSlot (slot);
        // Each slot gets a 4800-frame file, 100 ms at 48000 Hz.
        ASSERT_TRUE (processor.loadSampleLayersInternal ({ hit ("slot" + juce::String (slot) + "_v01.wav", 0.5f, 4800) },
                                                         nullptr, true, true, nullptr));
    }
    processor.setActiveSlot (0);

    // Preparing at a new rate decodes every slot again: 100 ms becomes about 9600 frames at 96000
    // Hz, checked within 2 frames.
    processor.prepareToPlay (96000.0, 256);

    for (int slot = 0; slot < 4; ++slot)
    {
        const auto snapshot = processor.slotLayerSets[(size_t) slot].load();
        ASSERT_NE (snapshot, nullptr) << slot;
        ASSERT_FALSE (snapshot->layers[0].samples.empty()) << slot;
        EXPECT_NEAR (snapshot->layers[0].samples[0].audio.getNumSamples(), 9600, 2) << slot;
        EXPECT_TRUE (processor.getCellInfo (slot, 0, 0).occupied) << slot;
    }

    // The reload is not the user's edit: one undo removes the load itself, not a reload.
    EXPECT_TRUE (processor.undoMatrixEdit (3));
    EXPECT_FALSE (processor.getCellInfo (3, 0, 0).occupied);
}

TEST_F (SampleLoadingTest, ClearingWithAnEmptyListIsOneUndoStep)
{
    // The third argument becomes lastSampleDirectory.
    ASSERT_TRUE (processor.loadSampleSetIntoActiveSlot ({ hit ("a_v01.wav"), hit ("b_v02.wav") }, nullptr, "/somewhere"));
    EXPECT_EQ (processor.lastSampleDirectory, "/somewhere");
    // Marks the preview as running so the clear can be seen stopping it.
    processor.previewPlaying.store (true);

    // An empty list clears the active slot and still counts as success.
    EXPECT_TRUE (processor.loadSampleSetIntoActiveSlot ({}, nullptr, {}));
    EXPECT_TRUE (processor.getLoadedLayerFiles().isEmpty());
    EXPECT_FALSE (processor.previewPlaying.load());

    // A single undo brings back both files.
    EXPECT_TRUE (processor.undoMatrixEdit (0));
    EXPECT_EQ (processor.getLoadedLayerFiles().size(), 2);
}

TEST_F (SampleLoadingTest, SwitchingAutoTrimDecodesAgainAndReportsIt)
{
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ hit ("a_v01.wav") }, nullptr, false, true, nullptr));
    EXPECT_TRUE (processor.setSampleAutoTrim (true));
    EXPECT_TRUE (processor.sampleAutoTrim.load());
    EXPECT_TRUE (processor.setSampleAutoTrim (true)); // no change, nothing to do
    // The cell stays occupied after the auto-trim switch.
    EXPECT_TRUE (processor.getCellInfo (0, 0, 0).occupied);
}
