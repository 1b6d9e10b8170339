/*
 * Tests how NewProjectAudioProcessor turns lists of sample files into cells of a slot's 12 by 5
 * velocity and round-robin matrix, and how it decodes those cells again later. Each fixture gives
 * every test a fresh processor and a temporary folder, and has helpers that write WAV files and
 * read cells back. Loads go through loadSampleLayersInternal or loadSampleSetIntoActiveSlot;
 * relinkMissingSample resolves cells whose file could not be decoded; prepareToPlay,
 * redecodeLoadedSamplesInPlace and setSampleAutoTrim decode the loaded cells again. Several
 * helpers lock matrixMutex and read matrixSlots directly, to count undo states, compare layer
 * pointers or plant unresolved entries. The tests pin placement order, refusals, report messages
 * and counts, undo steps, host notifications, and which rate the committed audio has.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "HostChangeCounter.h"
#include "PluginProcessor.h"
#include "ProcessorRunner.h"

#include <cmath>
#include <limits>

namespace
{
    using Processor = NewProjectAudioProcessor;

    // Every hit this fixture writes is mono at 48 kHz, so the default hit of 2400 frames lasts 50
    // ms.
    class SampleLoadingTest : public ::testing::Test
    {
    protected:
        // Preparing before any load sets the rate hits are decoded at. The tests that later call
        // prepareToPlay with another rate start from 48 kHz.
        void SetUp() override { processor.prepareToPlay (48000.0, 256); }

        // Writes a decaying noise burst of `length` frames under `name` and returns its path.
        // `seed` varies the noise, so files of equal length and peak still differ. Calling it
        // again with the same name overwrites the file, which lets a test change a loaded file's
        // audio before dropping it again.
        juce::File hit (const juce::String& name, float peak = 0.6f, int length = 2400, std::int64_t seed = 1)
        {
            const auto file = folder / name;
            fixtures::writeWav (file, fixtures::makeDecayingNoiseBurst (1, length, 48000.0, peak, 0.01, seed), 48000.0);
            return file;
        }

        // Toggles only when the slot is not yet manual, because a toggle of a manual slot would
        // leave it in the other mode.
        void useManualMode (int slot)
        {
            if (processor.getMatrixMode (slot) != Processor::MatrixMappingMode::manual)
                processor.toggleMatrixMappingMode (slot);
        }

        // Gives only the file name, so a cell can be compared with a bare name no matter which
        // folder the file is in.
        juce::String fileAt (int slot, int column, int row)
        {
            return processor.getCellInfo (slot, column, row).file.getFileName();
        }

        // Marks the cell's file as gone: delete it, then make the cell unresolved through a state round trip.
        fixtures::ScopedTempHome home;
        fixtures::TempFolder folder;
        // Declared last, so the processor is destroyed before the folder and the home.
        Processor processor;
    };
}

// In a manual slot a load fills free cells down column 0, rows 0 to 4, before it moves to the next
// column. Here the first two files take rows 0 and 1 and the next three take rows 2 to 4, so
// nothing reaches column 1.
TEST_F (SampleLoadingTest, ManualPlacementFillsFreeCellsColumnByColumnInPathOrder)
{
    useManualMode (0);
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ hit ("first.wav"), hit ("second.wav") }, nullptr, false, true, nullptr));
    EXPECT_EQ (fileAt (0, 0, 0), "first.wav");
    EXPECT_EQ (fileAt (0, 0, 1), "second.wav");

    // Case counts in the order: upper-case B sorts before lower-case a.
    Processor::SampleLoadReport report;
    // The report is passed so the test can check that this load did not hit the fit failure.
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ hit ("a.wav"), hit ("B.wav"), hit ("c.wav") }, &report, false, true, nullptr));
    EXPECT_EQ (fileAt (0, 0, 2), "B.wav");
    EXPECT_EQ (fileAt (0, 0, 3), "a.wav");
    EXPECT_EQ (fileAt (0, 0, 4), "c.wav");
    EXPECT_EQ (processor.getCellInfo (0, 0, 4).source, Processor::MatrixMappingSource::manual);
    EXPECT_FALSE (report.matrixFitFailed);

    // A file already in the matrix replaces its own cell and keeps the cell's enabled flag.
    ASSERT_TRUE (processor.toggleMatrixCellEnabled (0, 0, 1));
    // second.wav is rewritten with a 0.9 peak instead of 0.6. A peak near 0.9 proves the cell now
    // holds a new decode, and an empty column 1 row 0 proves no free cell was used.
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ hit ("second.wav", 0.9f) }, nullptr, false, true, nullptr));
    EXPECT_EQ (fileAt (0, 0, 1), "second.wav");
    EXPECT_FALSE (processor.getCellInfo (0, 0, 1).enabled);
    EXPECT_NEAR (processor.getCellInfo (0, 0, 1).peak, 0.9f, 0.01f);
    EXPECT_FALSE (processor.getCellInfo (0, 1, 0).occupied);
}

// Fifty-eight files leave 2 of slot 1's 60 cells free. The drop of three is refused as a whole, so
// none of x, y or z goes into the two free cells.
TEST_F (SampleLoadingTest, ManualMatrixWithoutRoomRefusesAndKeepsItsCells)
{
    useManualMode (1);
    processor.setActiveSlot (1);
    juce::Array<juce::File> many;
    // Two-digit names, hit00 to hit57, keep path order equal to index order. Seeds i + 1 give each
    // file its own noise.
    for (int i = 0; i < 58; ++i)
        many.add (hit ("hit" + juce::String (i).paddedLeft ('0', 2) + ".wav", 0.5f, 480, i + 1));
    ASSERT_TRUE (processor.loadSampleLayersInternal (many, nullptr, false, true, nullptr));

    Processor::SampleLoadReport report;
    EXPECT_FALSE (processor.loadSampleLayersInternal ({ hit ("x.wav"), hit ("y.wav"), hit ("z.wav") }, &report, false, true, nullptr));
    EXPECT_TRUE (report.matrixFitFailed);
    EXPECT_EQ (report.message, "Not enough empty matrix cells.");
    EXPECT_EQ (processor.getLoadedLayerFiles().size(), 58);
}

TEST_F (SampleLoadingTest, AutomaticPlacementUsesTagsAndKeepsEarlierCells)
{
    // Slot 0 stays in its initial mode, where tags in the names place the files. The higher
    // velocity tag arrives first, in a load of its own.
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ hit ("Kit_SNARE_v03_rr02.wav") }, nullptr, false, true, nullptr));
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ hit ("Kit_SNARE_v01_rr01.wav") }, nullptr, false, true, nullptr));

    // Both placed together by their tags: the lower velocity tag in the lower column.
    int v01Column = -1, v03Column = -1;
    // The whole grid is searched because the automatic placement picks the cells; the test only
    // checks their order.
    for (int column = 0; column < 12; ++column)
        for (int row = 0; row < 5; ++row)
        {
            if (fileAt (0, column, row) == "Kit_SNARE_v01_rr01.wav") v01Column = column;
            if (fileAt (0, column, row) == "Kit_SNARE_v03_rr02.wav") v03Column = column;
        }
    EXPECT_GE (v01Column, 0);
    EXPECT_GT (v03Column, v01Column);
    EXPECT_EQ (processor.getLoadedLayerFiles().size(), 2);
    // No directory is passed, so the last sample directory becomes the folder of the loaded files.
    EXPECT_EQ (processor.getLastSampleDirectory(), folder.get().getFullPathName());
}

TEST_F (SampleLoadingTest, NothingLoadsFromEmptyOrUndecodableLists)
{
    Processor::SampleLoadReport report;
    report.message = "untouched";
    // An empty list returns false before anything writes into the report.
    EXPECT_FALSE (processor.loadSampleLayersInternal ({}, &report, false, true, nullptr));
    EXPECT_EQ (report.message, "untouched");

    const auto broken = folder / "broken.wav";
    // The text starts with the RIFF marker but is not a wave file. No valid file comes back and
    // cell (0,0) stays empty.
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
    // Equal paths with different enabled flags, so the test can later check that a relink keeps
    // each cell's own flag.
    for (const auto& [column, row, enabled] : { std::tuple { 0, 0, true }, std::tuple { 3, 2, false } })
    {
        auto& cell = state.at (column, row);
        cell.file = gone;
        cell.occupied = true;
        cell.missing = true;
        cell.enabled = enabled;
        cell.source = Processor::MatrixMappingSource::tag;
    }
    // Installs the hand-built state as slot 0's manual matrix, with no load in between.
    processor.commitMatrixState (0, Processor::MatrixMappingMode::manual, state);

    // New files wait until the missing one is relinked.
    Processor::SampleLoadReport report;
    EXPECT_FALSE (processor.loadSampleLayersInternal ({ hit ("other.wav") }, &report, false, true, nullptr));
    EXPECT_EQ (report.message, "Relink or remove missing samples before adding new files.");
    // requestedCount still counts the one file that was asked for, although the load stops before
    // any decoding.
    EXPECT_EQ (report.requestedCount, 1);
    // The auto-trim switch is refused as well while the active slot holds unresolved cells, and
    // the flag keeps its old value.
    EXPECT_FALSE (processor.setSampleAutoTrim (true));
    EXPECT_FALSE (processor.sampleAutoTrim.load());

    // Column 12 is one past the last of the 12 columns.
    EXPECT_FALSE (processor.relinkMissingSample (0, 12, 0, hit ("new.wav"), nullptr));
    EXPECT_FALSE (processor.relinkMissingSample (0, 5, 0, hit ("new.wav"), nullptr)); // not unresolved
    // Relinking through cell (0,0) also resolves (3,2), because both cells name gone.wav.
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

// Each slot gets a 4800-frame hit at 48 kHz. After preparing at 96 kHz each slot's first layer
// should hold about 4800 × 96000 / 48000 = 9600 frames; the tolerance of 2 allows for a frame or
// two of rounding.
TEST_F (SampleLoadingTest, ANewRateDecodesEverySlotAgainWithoutAnUndoStep)
{
    for (int slot = 0; slot < 4; ++slot)
    {
        processor.setActiveSlot (slot);
        ASSERT_TRUE (processor.loadSampleLayersInternal ({ hit ("slot" + juce::String (slot) + "_v01.wav", 0.5f, 4800) },
                                                         nullptr, true, true, nullptr));
    }
    processor.setActiveSlot (0);

    processor.prepareToPlay (96000.0, 256);

    for (int slot = 0; slot < 4; ++slot)
    {
        // Reads each slot's published layer set, which the new rate must have rebuilt for every
        // slot, not only the active one.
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
    // The directory argument is stored as given, even though the files live elsewhere.
    ASSERT_TRUE (processor.loadSampleSetIntoActiveSlot ({ hit ("a_v01.wav"), hit ("b_v02.wav") }, nullptr, "/somewhere"));
    EXPECT_EQ (processor.getLastSampleDirectory(), "/somewhere");
    // Marks a preview as playing so the test can see the clear stop it.
    processor.previewPlaying.store (true);

    // An empty list while samples are loaded counts as a clear and returns true.
    EXPECT_TRUE (processor.loadSampleSetIntoActiveSlot ({}, nullptr, {}));
    EXPECT_TRUE (processor.getLoadedLayerFiles().isEmpty());
    EXPECT_FALSE (processor.previewPlaying.load());

    // One undo brings both files back, so the clear took exactly one step.
    EXPECT_TRUE (processor.undoMatrixEdit (0));
    EXPECT_EQ (processor.getLoadedLayerFiles().size(), 2);
}

TEST_F (SampleLoadingTest, SwitchingAutoTrimDecodesAgainAndReportsIt)
{
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ hit ("a_v01.wav") }, nullptr, false, true, nullptr));
    // Switching from off to on with a sample loaded decodes it again and returns true; the cell
    // stays occupied.
    EXPECT_TRUE (processor.setSampleAutoTrim (true));
    EXPECT_TRUE (processor.sampleAutoTrim.load());
    EXPECT_TRUE (processor.setSampleAutoTrim (true)); // no change, nothing to do
    EXPECT_TRUE (processor.getCellInfo (0, 0, 0).occupied);
}

namespace
{
    using Processor = NewProjectAudioProcessor;
    using Mode = Processor::MatrixMappingMode;
    using Source = Processor::MatrixMappingSource;
    using Report = Processor::SampleLoadReport;

    // This fixture never calls prepareToPlay before its loads. Its files are 24-bit WAVs at 44.1
    // kHz, and a default file of 0.05 s holds 2205 frames, the number many expectations below
    // start from.
    class SampleLoading : public ::testing::Test
    {
    protected:
        // A short hit after `leadIn` frames of silence, at `level` peak; 44.1 kHz unless told otherwise.
        juce::File sample (const juce::String& name, float level = 0.8f, int leadIn = 0, double rate = 44100.0)
        {
            const auto file = folder / name;
            // Names can include a subfolder such as "found/kick.wav", so the parent folder is
            // created first.
            file.getParentDirectory().createDirectory();
            // With leadIn 0 at 44.1 kHz the file has (int) (0.05 × 44100) = 2205 frames. With
            // leadIn 2205 it has 4410, and the burst fills only the last 2205.
            const auto length = leadIn + (int) (0.05 * rate);
            juce::AudioBuffer<float> audio (1, length);
            // Clearing makes the lead-in exact silence, which the auto-trim tests measure start
            // offsets against.
            audio.clear();
            fixtures::mixInto (audio, fixtures::makeDecayingNoiseBurst (1, length - leadIn, rate, level, 0.01), leadIn);
            // EXPECT, not ASSERT, because an ASSERT cannot be used in a function that returns a
            // value; a failed write still fails the test.
            EXPECT_TRUE (fixtures::writeWav (file, audio, rate, 24));
            return file;
        }

        // Names are prefix00, prefix01 and so on. The padding keeps path order equal to index
        // order up to 99: "hit02" sorts before "hit10", which "hit2" would not.
        juce::Array<juce::File> samples (const juce::String& prefix, int count)
        {
            juce::Array<juce::File> files;
            for (int i = 0; i < count; ++i)
                files.add (sample (prefix + juce::String (i).paddedLeft ('0', 2) + ".wav"));
            return files;
        }

        void setMode (int slot, Mode mode)
        {
            if (processor.getMatrixMode (slot) != mode)
                processor.toggleMatrixMappingMode (slot);
            // The ASSERT returns only from setMode. It still marks the test failed if the toggle
            // did not reach the wanted mode.
            ASSERT_EQ (processor.getMatrixMode (slot), mode);
        }

        Processor::MatrixCellInfo cell (int slot, int column, int row) const
        {
            return processor.getCellInfo (slot, column, row);
        }

        size_t undoSteps (int slot) const
        {
            // Counts the recorded undo states of the slot under matrixMutex, like every helper
            // here that reads matrixSlots directly. Tests compare counts before and after a call
            // to see whether it added a step.
            const std::lock_guard<std::mutex> lock (processor.matrixMutex);
            return processor.matrixSlots[(size_t) slot].undoStack.size();
        }

        int occupiedCells (int slot) const
        {
            int count = 0;
            // Uses getCellInfo for each of the rows × columns. Unresolved cells count too, since
            // they report occupied.
            for (int row = 0; row < Processor::matrixRoundRobinRows; ++row)
                for (int column = 0; column < Processor::matrixVelocityColumns; ++column)
                    count += cell (slot, column, row).occupied ? 1 : 0;
            return count;
        }

        // Puts an unresolved entry (as a restore of a vanished file leaves it) into a matrix of a slot.
        void placeMissing (int slot, bool manualState, int column, int row, const juce::File& file,
                           bool enabled = true, Source source = Source::tag)
        {
            const std::lock_guard<std::mutex> lock (processor.matrixMutex);
            auto& target = processor.matrixSlots[(size_t) slot];
            auto& c = (manualState ? target.manualState : target.autoState).at (column, row);
            // Resets the cell to its defaults first, so no field of an earlier occupant, such as
            // its layer, survives. The entry then has a path and flags but no decoded layer.
            c = {};
            c.file = file;
            c.occupied = true;
            c.missing = true;
            c.enabled = enabled;
            c.source = source;
        }

        // Returns the shared layer pointer. A changed pointer means the cell was decoded again; an
        // equal pointer in two cells means they share one decode.
        std::shared_ptr<const Processor::SampleLayer> layerAt (int slot, bool manualState, int column, int row) const
        {
            const std::lock_guard<std::mutex> lock (processor.matrixMutex);
            const auto& target = processor.matrixSlots[(size_t) slot];
            return (manualState ? target.manualState : target.autoState).at (column, row).layer;
        }

        fixtures::TempFolder folder;
        Processor processor;
    };
}

TEST_F (SampleLoading, EmptyListChangesNothingAndLeavesTheReportAlone)
{
    Report report;
    report.message = "untouched";
    EXPECT_FALSE (processor.loadSampleLayersInternal ({}, &report, false, true, nullptr));
    EXPECT_EQ (report.message, "untouched");
    // Besides leaving the report alone, the empty list records no undo step.
    EXPECT_EQ (undoSteps (0), 0u);
}

TEST_F (SampleLoading, ManualSlotFillsColumnByColumnInPathOrder)
{
    setMode (0, Mode::manual);
    auto files = samples ("hit", 7);
    std::reverse (files.begin(), files.end()); // the caller's order does not matter, the paths do

    Report report;
    // loadSampleSetIntoActiveSlot stores the directory it is given, not the files' folder.
    ASSERT_TRUE (processor.loadSampleSetIntoActiveSlot (files, &report, "/chosen/folder"));
    EXPECT_EQ (report.message, "Ready: 7 files.");
    EXPECT_EQ (processor.getLastSampleDirectory(), "/chosen/folder");
    EXPECT_EQ (undoSteps (0), 2u); // the mode switch and the load

    for (int i = 0; i < 7; ++i)
    {
        // File i lands at column i / 5, row i % 5; for i = 6 that is column 1, row 1.
        const auto info = cell (0, i / 5, i % 5);
        EXPECT_TRUE (info.occupied) << i;
        EXPECT_EQ (info.file.getFileName(), "hit0" + juce::String (i) + ".wav") << i;
        EXPECT_EQ (info.source, Source::manual) << i;
        EXPECT_TRUE (info.enabled) << i;
        // The file's own rate and 2205 frames: 0.05 s at 44.1 kHz, not resampled.
        EXPECT_EQ (info.sampleRate, 44100.0);
        EXPECT_EQ (info.lengthSamples, 2205);
    }
    EXPECT_EQ (occupiedCells (0), 7);
    EXPECT_EQ (processor.getLoadedLayerFiles().size(), 7);
}

TEST_F (SampleLoading, PathsSortByCharacterCodeSoUpperCaseComesFirst)
{
    setMode (0, Mode::manual);
    const auto lower = sample ("a.wav");
    const auto upper = sample ("B.wav");
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ lower, upper }, nullptr, false, true, nullptr));
    EXPECT_EQ (cell (0, 0, 0).file, upper);
    EXPECT_EQ (cell (0, 0, 1).file, lower);
}

TEST_F (SampleLoading, ManualDropJoinsTheCellsAlreadyThere)
{
    setMode (0, Mode::manual);
    ASSERT_TRUE (processor.loadSampleLayersInternal (samples ("first", 2), nullptr, false, true, nullptr));
    Report report;
    // The second drop fills rows 2 to 4 of column 0, under the two earlier files.
    ASSERT_TRUE (processor.loadSampleLayersInternal (samples ("second", 3), &report, false, true, nullptr));
    EXPECT_EQ (report.message, "Ready: 3 files.");

    EXPECT_EQ (cell (0, 0, 0).file.getFileName(), "first00.wav");
    EXPECT_EQ (cell (0, 0, 1).file.getFileName(), "first01.wav");
    for (int row = 2; row < 5; ++row)
        EXPECT_EQ (cell (0, 0, row).file.getFileName(), "second0" + juce::String (row - 2) + ".wav");
    // No directory was passed, so the files' folder is stored.
    EXPECT_EQ (processor.getLastSampleDirectory(), folder.get().getFullPathName());

    // One undo step per load: undoing the second drop leaves the first.
    ASSERT_TRUE (processor.undoMatrixEdit (0));
    EXPECT_EQ (occupiedCells (0), 2);
}

TEST_F (SampleLoading, ManualDropOfAPresentFileReplacesItsCellInPlace)
{
    setMode (0, Mode::manual);
    const auto files = samples ("kit", 3);
    ASSERT_TRUE (processor.loadSampleLayersInternal (files, nullptr, false, true, nullptr));
    // Moves kit01 from (0,1) to (4,3) and disables it there. Dropping the same file again must
    // update (4,3) in place rather than fill a free cell.
    ASSERT_TRUE (processor.moveMatrixCell (0, 0, 1, 4, 3, false));
    ASSERT_TRUE (processor.toggleMatrixCellEnabled (0, 4, 3));
    const auto before = layerAt (0, true, 4, 3);

    ASSERT_TRUE (processor.loadSampleLayersInternal ({ files[1] }, nullptr, false, true, nullptr));

    const auto info = cell (0, 4, 3);
    EXPECT_EQ (info.file, files[1]);
    EXPECT_FALSE (info.enabled);
    EXPECT_EQ (info.source, Source::manual);
    EXPECT_NE (layerAt (0, true, 4, 3), before); // decoded again
    // Three cells, as before: the drop added no cell.
    EXPECT_EQ (occupiedCells (0), 3);
}

TEST_F (SampleLoading, ManualSlotWithoutEnoughEmptyCellsRefuses)
{
    setMode (0, Mode::manual);
    // 58 of the 60 cells are used, so the drop of three below must be refused with no new undo
    // state, while two more fill the matrix to exactly 60.
    ASSERT_TRUE (processor.loadSampleLayersInternal (samples ("full", 58), nullptr, false, true, nullptr));
    const auto steps = undoSteps (0);

    Report report;
    EXPECT_FALSE (processor.loadSampleLayersInternal (samples ("more", 3), &report, false, true, nullptr));
    EXPECT_TRUE (report.matrixFitFailed);
    EXPECT_EQ (report.message, "Not enough empty matrix cells.");
    EXPECT_EQ (occupiedCells (0), 58);
    EXPECT_EQ (undoSteps (0), steps);

    // Two still fit.
    EXPECT_TRUE (processor.loadSampleLayersInternal (samples ("last", 2), nullptr, false, true, nullptr));
    EXPECT_EQ (occupiedCells (0), 60);
}

// Refused before a single file is opened: sixty-one names that are no files at all give the same answer.
TEST_F (SampleLoading, MoreThanSixtyFilesAreRefusedBeforeAnyIsOpened)
{
    juce::Array<juce::File> absent;
    for (int i = 0; i < 61; ++i)
        absent.add (folder / ("absent" + juce::String (i) + ".wav"));

    // Both modes with both lists. A toggle between rounds may add undo steps, but no cell changes,
    // because every one of these loads is refused.
    for (const auto mode : { Mode::automatic, Mode::manual })
        for (const auto& files : { samples ("many", 61), absent })
        {
            setMode (0, mode);
            Report report;
            // Sixty-one is over the 60-sample limit, and the refusal comes before any file is
            // opened. That is why the names with no files behind them give the same report.
            EXPECT_FALSE (processor.loadSampleLayersInternal (files, &report, false, true, nullptr));
            EXPECT_TRUE (report.matrixFitFailed);
            EXPECT_EQ (report.message, "BIN full. Maximum 60 samples.");
            EXPECT_EQ (report.requestedCount, 61);
            EXPECT_TRUE (report.validFiles.isEmpty());
            EXPECT_EQ (occupiedCells (0), 0);
        }

    // The same file many times over is one file.
    auto repeated = samples ("one", 1);
    for (int i = 0; i < 100; ++i)
        repeated.add (repeated.getFirst());
    Report report;
    // The list has 1 + 100 = 101 entries and is accepted. Duplicates are removed before the 60
    // limit is checked.
    EXPECT_TRUE (processor.loadSampleLayersInternal (repeated, &report, false, true, nullptr));
    EXPECT_EQ (occupiedCells (0), 1);
}

TEST_F (SampleLoading, RefusalsOfTheValidationStopTheLoad)
{
    // fake.wav has a wave extension but text inside and is counted unreadable; notes.txt is
    // counted unsupported. The message takes its counts from the validation.
    ASSERT_TRUE ((folder / "fake.wav").replaceWithText ("text"));
    ASSERT_TRUE ((folder / "notes.txt").replaceWithText ("text"));
    Report report;
    EXPECT_FALSE (processor.loadSampleLayersInternal ({ folder / "fake.wav", folder / "notes.txt" }, &report, false,
                                                      true, nullptr));
    EXPECT_EQ (report.message, "Skipped 2 files. 1 file unreadable, 1 file unsupported.");
    EXPECT_EQ (report.requestedCount, 2);
    EXPECT_EQ (occupiedCells (0), 0);
    EXPECT_EQ (undoSteps (0), 0u);

    // Accepted files load; the report keeps the validation's counts and message.
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ sample ("good.wav"), folder / "fake.wav" }, &report, false,
                                                     true, nullptr));
    EXPECT_EQ (report.message, "Ready: 1 file. Skipped 1 file unreadable.");
    EXPECT_EQ (report.unreadableCount, 1);
    EXPECT_EQ (occupiedCells (0), 1);
}

TEST_F (SampleLoading, FilesThatPassTheValidationButDoNotDecodeAreCountedUnreadable)
{
    // Its header is fine; its audio holds a NaN, found only when it is decoded.
    auto poisoned = fixtures::makeImpulse (1, 441, 10, 0.5f);
    // The NaN sits in the audio data, which the header check does not read.
    poisoned.setSample (0, 200, std::numeric_limits<float>::quiet_NaN());
    const auto nan = folder / "nan.wav";
    ASSERT_TRUE (fixtures::writeWav (nan, poisoned, 44100.0, 32));
    // The validation accepts the file, so the refusal below must come from decoding.
    ASSERT_EQ (processor.validateSampleFilesForLoad ({ nan }).validFiles.size(), 1);

    Report report;
    EXPECT_FALSE (processor.loadSampleLayersInternal ({ nan }, &report, false, true, nullptr));
    EXPECT_EQ (report.message, "No samples loaded.");
    EXPECT_TRUE (report.validFiles.isEmpty());
    EXPECT_EQ (report.requestedCount, 1);
    EXPECT_EQ (report.skippedCount, 1);
    EXPECT_EQ (report.unreadableCount, 1);
    EXPECT_EQ (occupiedCells (0), 0);
    EXPECT_EQ (undoSteps (0), 0u);

    // With a decodable file next to it, the rest of the set loads and the report accounts for both.
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ nan, sample ("ok.wav") }, &report, false, true, nullptr));
    EXPECT_EQ (occupiedCells (0), 1);
    EXPECT_EQ (report.message, "Ready: 1 file. Skipped 1 file unreadable.");
    EXPECT_EQ (report.validFiles, juce::Array<juce::File> { folder / "ok.wav" });
    EXPECT_EQ (report.unreadableCount, 1);
    EXPECT_EQ (report.skippedCount, 1);
}

TEST_F (SampleLoading, AutomaticSlotPlacesByTagsAndKeepsOtherDecodedCells)
{
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ sample ("kick_v1.wav"), sample ("kick_v3.wav") }, nullptr,
                                                     false, true, nullptr));
    // Columns follow the order of the velocity tags, not their values: with only v1 and v3
    // present, v3 takes column 1.
    EXPECT_EQ (cell (0, 0, 0).file.getFileName(), "kick_v1.wav");
    EXPECT_EQ (cell (0, 1, 0).file.getFileName(), "kick_v3.wav");
    EXPECT_EQ (cell (0, 0, 0).source, Source::tag);

    // Joining: the old cells and the new one are placed together.
    const auto before = layerAt (0, false, 1, 0);
    // kick_v3 is passed again next to v2. All three are placed together, v1, v2 and v3 in columns
    // 0, 1 and 2, and v3's cell gets a new decode.
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ sample ("kick_v2.wav"), folder / "kick_v3.wav" }, nullptr,
                                                     false, true, nullptr));
    EXPECT_EQ (cell (0, 0, 0).file.getFileName(), "kick_v1.wav");
    EXPECT_EQ (cell (0, 1, 0).file.getFileName(), "kick_v2.wav");
    EXPECT_EQ (cell (0, 2, 0).file.getFileName(), "kick_v3.wav");
    EXPECT_NE (layerAt (0, false, 2, 0), before); // re-adding a file replaces its cell
    EXPECT_EQ (occupiedCells (0), 3);
    // Two loads give two undo steps; slot 0 was never toggled.
    EXPECT_EQ (undoSteps (0), 2u);

    // Replacing the whole matrix (the staged list) keeps nothing of the old set.
    ASSERT_TRUE (processor.loadSampleSetIntoActiveSlot ({ sample ("snare_v5_rr2.wav") }, nullptr, "/somewhere"));
    EXPECT_EQ (occupiedCells (0), 1);
    // The rr2 tag puts the single file in row 1; with one velocity it takes column 0.
    EXPECT_EQ (cell (0, 0, 1).file.getFileName(), "snare_v5_rr2.wav");
}

TEST_F (SampleLoading, AutomaticPlacementRefusalsAreReported)
{
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ sample ("a_v1_rr1.wav") }, nullptr, false, true, nullptr));

    Report report;
    // Both names carry v1 and rr1, so both claim the same cell. The load is refused and only the
    // first file stays, with the undo count still at the one step of the first load.
    EXPECT_FALSE (processor.loadSampleLayersInternal ({ sample ("b_v1_rr1.wav") }, &report, false, true, nullptr));
    EXPECT_TRUE (report.matrixFitFailed);
    EXPECT_EQ (report.message, "Duplicate target: V1 RR1.");
    EXPECT_EQ (occupiedCells (0), 1);
    EXPECT_EQ (undoSteps (0), 1u);
}

TEST_F (SampleLoading, MissingSampleInTheActiveSlotRefusesAdditions)
{
    // The unresolved entry goes into slot 0's automatic state at column 2, row 0.
    placeMissing (0, false, 2, 0, folder / "gone.wav");
    processor.updateActiveLegacySampleSetSnapshot();

    Report report;
    EXPECT_FALSE (processor.loadSampleLayersInternal ({ sample ("new.wav"), sample ("other.wav") }, &report, false,
                                                      true, nullptr));
    EXPECT_EQ (report.requestedCount, 2);
    EXPECT_EQ (report.message, "Relink or remove missing samples before adding new files.");
    EXPECT_EQ (undoSteps (0), 0u);

    // Another slot's missing sample does not matter; loading the staged list replaces the matrix and is allowed.
    processor.setActiveSlot (1);
    // Slot 1 has no unresolved entry, so the same kind of load goes through there.
    EXPECT_TRUE (processor.loadSampleLayersInternal ({ folder / "new.wav" }, nullptr, false, true, nullptr));
    processor.setActiveSlot (0);
    EXPECT_TRUE (processor.loadSampleSetIntoActiveSlot ({ folder / "new.wav" }, &report, "/x"));
    // Replacing through loadSampleSetIntoActiveSlot drops slot 0's unresolved cell (2,0) with the
    // rest of the old set.
    EXPECT_FALSE (cell (0, 2, 0).occupied);
}

TEST_F (SampleLoading, RelinkGivesEveryCellOfTheMissingFileTheNewSample)
{
    const auto gone = folder.get().getChildFile ("old/Kick.wav");
    const auto other = folder.get().getChildFile ("old/snare.wav");
    setMode (1, Mode::manual);
    placeMissing (1, false, 0, 0, gone, true, Source::tag);
    placeMissing (1, false, 3, 1, gone, false, Source::automatic);
    // The same name in other letter case is another file on Linux: it waits for a relink of its own.
    const auto goneOtherCase = juce::File (gone.getFullPathName().toLowerCase());
    placeMissing (1, false, 4, 1, goneOtherCase, true, Source::automatic);
    // Cells (5,2) and (6,2) go into the manual state. Relinking through (5,2) must resolve all
    // three gone.wav entries across both states of slot 1, and leave snare.wav alone.
    placeMissing (1, true, 5, 2, gone, true, Source::manual);
    placeMissing (1, true, 6, 2, other, true, Source::manual);
    const auto steps = undoSteps (1);

    const auto newFile = sample ("found/kick.wav");
    Report report;
    // The relink of three cells is a single undo step, and the last directory becomes the new
    // file's folder.
    ASSERT_TRUE (processor.relinkMissingSample (1, 5, 2, newFile, &report));
    EXPECT_EQ (report.message, "Ready: 1 file.");
    EXPECT_EQ (undoSteps (1), steps + 1);
    EXPECT_EQ (processor.getLastSampleDirectory(), newFile.getParentDirectory().getFullPathName());

    const auto shared = layerAt (1, true, 5, 2);
    ASSERT_NE (shared, nullptr);
    const struct { bool manualState; int column, row; bool enabled; Source source; } relinked[] {
        { false, 0, 0, true, Source::tag }, { false, 3, 1, false, Source::automatic }, { true, 5, 2, true, Source::manual },
    };
    for (const auto& r : relinked)
    {
        const std::lock_guard<std::mutex> lock (processor.matrixMutex);
        const auto& slot = processor.matrixSlots[1];
        const auto& c = (r.manualState ? slot.manualState : slot.autoState).at (r.column, r.row);
        EXPECT_EQ (c.file, newFile);
        EXPECT_FALSE (c.missing);
        // Every resolved entry holds the same layer pointer as (5,2), so the new file was decoded
        // once.
        EXPECT_EQ (c.layer, shared);
        EXPECT_EQ (c.enabled, r.enabled);
        EXPECT_EQ (c.source, r.source);
        EXPECT_EQ (c.lengthSamples, 2205);
    }

    // The other missing files are untouched; the relinked cell now plays.
    EXPECT_TRUE (cell (1, 6, 2).missing);
    {
        const std::lock_guard<std::mutex> lock (processor.matrixMutex);
        const auto& waiting = processor.matrixSlots[1].autoState.at (4, 1);
        EXPECT_TRUE (waiting.missing);
        EXPECT_EQ (waiting.file, goneOtherCase);
    }
    // Slot 1 plays its manual state after the toggle above. Its column-5 layer now holds exactly
    // the relinked sample.
    ASSERT_NE (processor.slotLayerSets[1].load(), nullptr);
    EXPECT_EQ (processor.slotLayerSets[1].load()->layers[5].samples.size(), 1u);

    // Undo brings the missing entries back.
    ASSERT_TRUE (processor.undoMatrixEdit (1));
    EXPECT_TRUE (cell (1, 5, 2).missing);
}

TEST_F (SampleLoading, RelinkNeedsAnUnresolvedCellAndAFile)
{
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ sample ("present.wav") }, nullptr, false, true, nullptr));
    placeMissing (0, false, 4, 4, folder / "gone.wav");
    const auto newFile = sample ("new.wav");
    const auto steps = undoSteps (0);

    EXPECT_FALSE (processor.relinkMissingSample (0, 0, 0, newFile, nullptr));  // resolved cell
    EXPECT_FALSE (processor.relinkMissingSample (0, 1, 0, newFile, nullptr));  // empty cell
    EXPECT_FALSE (processor.relinkMissingSample (0, 12, 4, newFile, nullptr)); // bad column
    EXPECT_FALSE (processor.relinkMissingSample (0, 4, -1, newFile, nullptr)); // bad row
    // A path with no file behind it and a directory are both refused as replacements.
    EXPECT_FALSE (processor.relinkMissingSample (0, 4, 4, folder / "nothing.wav", nullptr));
    EXPECT_FALSE (processor.relinkMissingSample (0, 4, 4, folder.get(), nullptr));
    EXPECT_FALSE (processor.relinkMissingSample (2, 4, 4, newFile, nullptr)); // another slot
    EXPECT_EQ (undoSteps (0), steps);

    // An unreadable replacement is reported through the validation and changes nothing.
    ASSERT_TRUE ((folder / "text.wav").replaceWithText ("x"));
    Report report;
    EXPECT_FALSE (processor.relinkMissingSample (0, 4, 4, folder / "text.wav", &report));
    // The file name is quoted in the message, which comes from the validation.
    EXPECT_EQ (report.message, "Skipped: \"text.wav\" could not be read.");
    EXPECT_TRUE (cell (0, 4, 4).missing);

    EXPECT_TRUE (processor.relinkMissingSample (0, 4, 4, newFile, nullptr));
    EXPECT_FALSE (cell (0, 4, 4).missing);
}

TEST_F (SampleLoading, ExactPlacementUsesTheFirstFileInPathOrder)
{
    // Out-of-range indices end up inside the grid: velocity 40 in column 11 and round robin -2 in
    // row 0, as the expected cell (3,11,0) shows.
    Processor::ExactSamplePlacement placement;
    placement.slot = 3;
    placement.velocityIndex = 40;
    placement.roundRobinIndex = -2;
    placement.enabled = false;
    placement.source = Source::manual;

    // Of z.wav and m.wav only m.wav, first in path order, is placed. It goes into slot 3 although
    // slot 0 is active, with one undo step there.
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ sample ("z.wav"), sample ("m.wav") }, nullptr, false, false,
                                                     &placement));
    const auto info = cell (3, 11, 0);
    EXPECT_EQ (info.file.getFileName(), "m.wav");
    EXPECT_FALSE (info.enabled);
    EXPECT_EQ (info.source, Source::manual);
    EXPECT_EQ (occupiedCells (3), 1);
    EXPECT_EQ (undoSteps (3), 1u);
}

TEST_F (SampleLoading, ClearingWithAnEmptyListIsOneUndoableStep)
{
    ASSERT_TRUE (processor.loadSampleSetIntoActiveSlot (samples ("kit", 4), nullptr, "/kits"));
    const auto steps = undoSteps (0);
    processor.previewPlaying.store (true);
    // A preview asked for and not started yet stops too: it must not start at the next block.
    processor.previewStartPending.store (true);

    // A clear ignores the directory argument: the last directory stays "/kits".
    EXPECT_TRUE (processor.loadSampleSetIntoActiveSlot ({}, nullptr, "/other"));
    EXPECT_EQ (occupiedCells (0), 0);
    EXPECT_EQ (undoSteps (0), steps + 1);
    EXPECT_FALSE (processor.previewPlaying.load());
    EXPECT_FALSE (processor.previewStartPending.load());
    EXPECT_EQ (processor.getLastSampleDirectory(), "/kits");
    // After the clear, slot 0 publishes no layer set at all.
    EXPECT_EQ (processor.slotLayerSets[0].load(), nullptr);
    EXPECT_TRUE (processor.getLoadedLayerFiles().isEmpty());

    // With nothing loaded, an empty list does nothing at all.
    EXPECT_FALSE (processor.loadSampleSetIntoActiveSlot ({}, nullptr, "/other"));
    EXPECT_EQ (undoSteps (0), steps + 1);

    // The first undo reverts the clear back to 4 cells; the second reverts the load back to 0.
    ASSERT_TRUE (processor.undoMatrixEdit (0));
    EXPECT_EQ (occupiedCells (0), 4);
    ASSERT_TRUE (processor.undoMatrixEdit (0));
    EXPECT_EQ (occupiedCells (0), 0);
}

TEST_F (SampleLoading, NewRateDecodesEverySlotAgainInPlace)
{
    // One 44.1 kHz file in each slot, each placed at column 0 row 0; slot 2 then plays its manual matrix.
    juce::Array<juce::File> files;
    const char* names[] { "kick_v1.wav", "snare_v2.wav", "hat.wav", "tom_v4.wav" };
    for (int slot = 0; slot < 4; ++slot)
    {
        processor.setActiveSlot (slot);
        files.add (sample (names[slot]));
        ASSERT_TRUE (processor.loadSampleLayersInternal ({ files[slot] }, nullptr, false, true, nullptr));
    }
    // Slot 2 then plays its manual matrix. Its automatic state still holds the decoded cell, which
    // is checked later through layerAt.
    setMode (2, Mode::manual);
    // Slot 0 gets a second file, so its undo history holds a state with only the first one.
    processor.setActiveSlot (0);
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ sample ("kick_v2.wav") }, nullptr, false, true, nullptr));

    std::array<size_t, 4> steps {};
    for (int slot = 0; slot < 4; ++slot)
        steps[(size_t) slot] = undoSteps (slot);

    processor.prepareToPlay (96000.0, 512);

    // round(2205 × 96000 / 44100) = round(4800) = 4800 frames.
    const auto expected = (int) std::round (2205 * 96000.0 / 44100.0);
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto info = cell (slot, 0, 0);
        EXPECT_EQ (info.file, files[slot]) << slot;
        EXPECT_EQ (info.lengthSamples, expected) << slot;
        EXPECT_EQ (info.sampleRate, 44100.0) << slot;
        // lengthSeconds follows the decoded length at the decoding rate, 4800 / 96000 = 0.05 s,
        // while sampleRate keeps the file's 44.1 kHz.
        EXPECT_DOUBLE_EQ (info.lengthSeconds, expected / 96000.0) << slot;
        EXPECT_EQ (undoSteps (slot), steps[(size_t) slot]) << slot; // not an edit of the user's

        const auto snapshot = processor.slotLayerSets[(size_t) slot].load();
        ASSERT_NE (snapshot, nullptr) << slot;
        EXPECT_EQ (snapshot->layers[0].samples.at (0).audio.getNumSamples(), expected) << slot;
    }
    // Cell (1,0) of slot 0 holds kick_v2, and it was decoded again too.
    EXPECT_EQ (cell (0, 1, 0).lengthSamples, expected);

    // The matrix that is not playing is decoded again as well.
    EXPECT_EQ (layerAt (2, false, 0, 0)->audio.getNumSamples(), expected);

    // So is the undo history: undoing does not bring back 44.1 kHz audio.
    ASSERT_TRUE (processor.undoMatrixEdit (0));
    EXPECT_EQ (occupiedCells (0), 1);
    EXPECT_EQ (cell (0, 0, 0).lengthSamples, expected);
    EXPECT_EQ (processor.slotLayerSets[0].load()->layers[0].samples.at (0).audio.getNumSamples(), expected);

    // Every preparation decodes again, also at an unchanged rate and back at the first one.
    processor.prepareToPlay (44100.0, 512);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ (cell (slot, 0, 0).lengthSamples, 2205) << slot;
}

TEST_F (SampleLoading, ReloadDecodesASlotWithAMissingSampleAroundIt)
{
    for (int slot = 0; slot < 2; ++slot)
    {
        processor.setActiveSlot (slot);
        ASSERT_TRUE (processor.loadSampleLayersInternal ({ sample ("s" + juce::String (slot) + "_v1.wav") }, nullptr,
                                                         false, true, nullptr));
    }
    placeMissing (1, false, 5, 0, folder / "gone.wav");

    // The slot's other samples follow the rate; the missing one stays missing and the reload says so.
    processor.sampleDecodingRate = 48000.0;
    // The result is false because slot 1's (5,0) cannot be decoded, yet every decodable cell
    // follows the rate.
    EXPECT_FALSE (processor.redecodeLoadedSamplesInPlace());
    EXPECT_EQ (cell (0, 0, 0).lengthSamples, 2400);
    EXPECT_EQ (cell (1, 0, 0).lengthSamples, 2400);
    EXPECT_TRUE (cell (1, 5, 0).missing);

    // Relinking resolves it; from then on every reload succeeds.
    ASSERT_TRUE (processor.relinkMissingSample (1, 5, 0, sample ("back.wav"), nullptr));
    processor.sampleDecodingRate = 44100.0;
    EXPECT_TRUE (processor.redecodeLoadedSamplesInPlace());
    EXPECT_EQ (cell (1, 0, 0).lengthSamples, 2205);
    EXPECT_EQ (cell (1, 5, 0).lengthSamples, 2205);
}

TEST_F (SampleLoading, AFileThatNoLongerDecodesLeavesItsCellsUnplayableUntilItDoesAgain)
{
    setMode (0, Mode::manual);
    const auto file = sample ("kick.wav");
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ file, sample ("snare.wav") }, nullptr, false, true, nullptr));
    ASSERT_EQ (cell (0, 0, 0).file, file);
    ASSERT_TRUE (processor.toggleMatrixCellEnabled (0, 0, 0));

    // Gone at the new rate: no audio at the old rate stays; path, place and flags do.
    juce::MemoryBlock kept;
    // Keeps the file's bytes in memory so the same file can be written back later.
    ASSERT_TRUE (file.loadFileAsData (kept));
    ASSERT_TRUE (file.deleteFile());
    processor.sampleDecodingRate = 48000.0;
    EXPECT_FALSE (processor.redecodeLoadedSamplesInPlace());

    const auto gone = cell (0, 0, 0);
    EXPECT_TRUE (gone.occupied);
    EXPECT_TRUE (gone.missing);
    EXPECT_EQ (gone.file, file);
    EXPECT_FALSE (gone.enabled);
    EXPECT_EQ (gone.source, Source::manual);
    // A null layer: the cell keeps none of its audio at the old rate.
    EXPECT_EQ (layerAt (0, true, 0, 0), nullptr);
    EXPECT_EQ (cell (0, 0, 1).lengthSamples, 2400);
    const auto snapshot = processor.slotLayerSets[0].load();
    ASSERT_NE (snapshot, nullptr);
    // Every sample in the published set has 2400 frames, so nothing decoded at 44.1 kHz is left
    // playing.
    for (const auto& layer : snapshot->layers)
        for (const auto& s : layer.samples)
            EXPECT_EQ (s.audio.getNumSamples(), 2400);

    // Back again: the next reload resolves it at the rate then in force.
    ASSERT_TRUE (file.replaceWithData (kept.getData(), kept.getSize()));
    // With the file back, the reload resolves it at 48 kHz, 2400 frames, and keeps the flag
    // disabled above.
    EXPECT_TRUE (processor.redecodeLoadedSamplesInPlace());
    EXPECT_FALSE (cell (0, 0, 0).missing);
    EXPECT_EQ (cell (0, 0, 0).lengthSamples, 2400);
    EXPECT_FALSE (cell (0, 0, 0).enabled);
}

TEST_F (SampleLoading, AutoTrimDecodesEverySlotAgainAndReportsTheOutcome)
{
    const auto leadIn = 2205; // 50 ms of silence before each hit
    for (int slot = 0; slot < 4; ++slot)
    {
        processor.setActiveSlot (slot);
        ASSERT_TRUE (processor.loadSampleLayersInternal ({ sample ("t" + juce::String (slot) + ".wav", 0.8f, leadIn) },
                                                         nullptr, false, true, nullptr));
    }
    processor.setActiveSlot (0);
    for (int slot = 0; slot < 4; ++slot)
        ASSERT_EQ (cell (slot, 0, 0).startOffset, 0);

    // Still one undo state per slot afterwards: the switch does not add a step.
    EXPECT_TRUE (processor.setSampleAutoTrim (true));
    EXPECT_TRUE (processor.sampleAutoTrim.load());
    for (int slot = 0; slot < 4; ++slot)
    {
        // The trimmed start lies at most 20 frames before the burst's first frame at 2205, and
        // never after it.
        EXPECT_GT (cell (slot, 0, 0).startOffset, leadIn - 20) << slot;
        EXPECT_LE (cell (slot, 0, 0).startOffset, leadIn) << slot;
        EXPECT_EQ (undoSteps (slot), 1u) << slot;
    }

    // The same value again: nothing to do.
    EXPECT_TRUE (processor.setSampleAutoTrim (true));

    // A missing sample in another slot: the slot's other samples follow the switch and it reports the shortfall.
    placeMissing (3, false, 7, 0, folder / "gone.wav");
    // The missing sample is in slot 3, not the active slot. The switch still applies and returns
    // false to report the cell it could not decode.
    EXPECT_FALSE (processor.setSampleAutoTrim (false));
    EXPECT_FALSE (processor.sampleAutoTrim.load());
    EXPECT_EQ (cell (0, 0, 0).startOffset, 0);
    EXPECT_EQ (cell (3, 0, 0).startOffset, 0);
    EXPECT_TRUE (cell (3, 7, 0).missing);

    // A missing sample in the active slot: the switch is refused and the flag stays.
    placeMissing (0, false, 7, 0, folder / "gone.wav");
    // Now the missing sample is in active slot 0, so the switch is refused; slot 1 keeps its
    // untrimmed offset of 0.
    EXPECT_FALSE (processor.setSampleAutoTrim (true));
    EXPECT_FALSE (processor.sampleAutoTrim.load());
    EXPECT_EQ (cell (1, 0, 0).startOffset, 0);
}

TEST_F (SampleLoading, FlagsAreReadOnceWhenALoadStarts)
{
    processor.sampleAutoPhase.store (false);
    processor.sampleAutoTrim.store (true);
    // Flags are set before the load. Trim on puts the start past 4000 of the 4410-frame lead-in,
    // and phase off leaves polarity not inverted.
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ sample ("late.wav", 0.8f, 4410) }, nullptr, false, true, nullptr));
    EXPECT_GT (cell (0, 0, 0).startOffset, 4000);
    EXPECT_FALSE (cell (0, 0, 0).invertPolarity);
}

TEST_F (SampleLoading, TheHostLearnsOfATrimSwitchButNotOfAReloadForANewRate)
{
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ sample ("kick.wav", 0.8f, 2205) }, nullptr, false, true, nullptr));
    // Counts the state-change notifications the processor sends the host from here on.
    HostChangeCounter listener (processor);

    processor.prepareToPlay (48000.0, 256); // not an edit: the saved project stays as it was
    EXPECT_EQ (listener.stateChanges, 0);

    EXPECT_TRUE (processor.setSampleAutoTrim (true));
    EXPECT_EQ (listener.stateChanges, 1);
    EXPECT_TRUE (processor.setSampleAutoTrim (true)); // unchanged
    EXPECT_EQ (listener.stateChanges, 1);

    // During a state restore the host is not told about its own restore.
    processor.stateRestoreInProgress.store (true);
    // The flag still changes while a restore is in progress; only the notification is held back.
    EXPECT_TRUE (processor.setSampleAutoTrim (false));
    EXPECT_EQ (listener.stateChanges, 1);
    processor.stateRestoreInProgress.store (false);
}

TEST_F (SampleLoading, ACellTooLargeAtANewRateStopsPlayingUntilARateLetsItDecode)
{
    // Eight channels for 4.5 s at 48 kHz: 1728000 samples here, 13824000 at 384 kHz (over the per-file limit).
    setMode (0, Mode::manual);
    const auto wide = folder / "wide.wav";
    ASSERT_TRUE (fixtures::writeWav (wide, fixtures::makeDecayingNoiseBurst (8, 216000, 48000.0, 0.5f, 0.2), 48000.0, 16));
    // Preparing at 48 kHz decodes the wide file at its own rate.
    processor.prepareToPlay (48000.0, 256);
    ASSERT_TRUE (processor.loadSampleLayersInternal ({ wide, sample ("small.wav") }, nullptr, false, true, nullptr));
    // Path order decides which file takes row 0, so the test reads back whichever row wide.wav
    // got.
    const auto place = cell (0, 0, 1).file == wide ? std::pair { 0, 1 } : std::pair { 0, 0 };
    ASSERT_EQ (cell (0, place.first, place.second).file, wide);

    // At 384 kHz the wide file is over the limit. Its cell stays occupied and enabled but is
    // marked missing and has no audio.
    processor.prepareToPlay (384000.0, 256);
    const auto unplayable = cell (0, place.first, place.second);
    EXPECT_TRUE (unplayable.occupied);
    EXPECT_TRUE (unplayable.missing);
    EXPECT_TRUE (unplayable.enabled);
    EXPECT_EQ (unplayable.file, wide);
    const auto snapshot = processor.slotLayerSets[0].load();
    ASSERT_NE (snapshot, nullptr);
    int playable = 0;
    for (const auto& layer : snapshot->layers)
        for (const auto& s : layer.samples)
        {
            // round(2205 × 384000 / 44100) = 19200 frames.
            EXPECT_EQ (s.audio.getNumSamples(), (int) std::round (2205 * 384000.0 / 44100.0)); // only the small one
            ++playable;
        }
    EXPECT_EQ (playable, 1);

    // The reload says it could not decode everything.
    EXPECT_FALSE (processor.redecodeLoadedSamplesInPlace());

    // At 96 kHz, 216000 × 96000 / 48000 = 432000 frames, under the limit, so the cell resolves
    // again.
    processor.prepareToPlay (96000.0, 256);
    const auto back = cell (0, place.first, place.second);
    EXPECT_FALSE (back.missing);
    EXPECT_EQ (back.lengthSamples, 432000);
    EXPECT_EQ (back.file, wide);
}

TEST_F (SampleLoading, ALoadCommitsOnlySamplesDecodedAtTheRateInForce)
{
    processor.prepareToPlay (44100.0, 256);
    const auto file = sample ("kick_v1.wav");

    // Decoded at 44.1 kHz; the host prepares 96 kHz before the load commits: the commit is refused...
    for (const auto manual : { false, true })
    {
        setMode (0, manual ? Mode::manual : Mode::automatic);
        const auto stepsBefore = undoSteps (0);
        processor.sampleDecodingRate = 44100.0;
        // Decodes at 44.1 kHz, then moves sampleDecodingRate to 96 kHz, as a preparation between
        // decode and commit would. The commit returns rateChanged and touches neither cells nor
        // undo states.
        auto layers = processor.decodeSampleFilesForLoad ({ file }, 44100.0);
        ASSERT_EQ (layers.size(), 1u);
        processor.sampleDecodingRate = 96000.0;
        EXPECT_EQ (processor.placeDecodedSampleLayers (std::move (layers), nullptr, false, nullptr, file, 44100.0),
                   Processor::PlacementOutcome::rateChanged) << manual;
        EXPECT_EQ (occupiedCells (0), 0) << manual;
        EXPECT_EQ (undoSteps (0), stepsBefore) << manual;
    }

    // ...and so is a relink's.
    placeMissing (0, true, 3, 3, folder / "gone.wav");
    Processor::ExactSamplePlacement placement;
    placement.slot = 0;
    placement.velocityIndex = 3;
    placement.roundRobinIndex = 3;
    placement.replacedFile = folder / "gone.wav";
    auto layers = processor.decodeSampleFilesForLoad ({ file }, 44100.0);
    EXPECT_EQ (processor.placeDecodedSampleLayers (std::move (layers), nullptr, false, &placement, file, 44100.0),
               Processor::PlacementOutcome::rateChanged);
    EXPECT_TRUE (cell (0, 3, 3).missing);

    // A whole load decodes at the rate in force when it commits.
    ASSERT_TRUE (processor.relinkMissingSample (0, 3, 3, file, nullptr));
    EXPECT_EQ (cell (0, 3, 3).lengthSamples, 4800);
}

TEST_F (SampleLoading, LoadsRacingRateChangesNeverKeepSamplesAtAnOldRate)
{
    // A host thread prepares new rates while the editor loads files it has not loaded before, and stops on its
    // own: the load in flight at the last preparation must still end at that preparation's rate. (The window is
    // narrow, so this mostly proves that loads and preparations can run side by side; the commit check itself is
    // pinned by the test above.)
    setMode (0, Mode::manual);
    juce::Array<juce::File> files;
    for (int i = 0; i < 80; ++i)
        files.add (sample ("race" + juce::String (i) + ".wav", 0.8f, 2205));
    int round = 0;
    ProcessorRunner::whileHostChangesRates (processor, 41, 256, [&]
    {
        // Round r loads files 2r and 2r + 1 modulo 80; round 3, for example, loads 6 and 7. The
        // files are new for the first 40 rounds.
        processor.loadSampleSetIntoActiveSlot ({ files[(2 * round) % 80], files[(2 * round + 1) % 80] }, nullptr, "/x");
        ++round;
    });

    // 4410 × 96000 / 44100 = 9600 frames.
    const auto expected = (int) std::round ((2205 + 2205) * 96000.0 / 44100.0); // the last preparation's rate
    // Each load replaces the slot's matrix, so only the last pair remains.
    ASSERT_EQ (occupiedCells (0), 2);
    for (int row = 0; row < Processor::matrixRoundRobinRows; ++row)
        for (int column = 0; column < Processor::matrixVelocityColumns; ++column)
            if (const auto info = cell (0, column, row); info.occupied)
            {
                EXPECT_EQ (info.lengthSamples, expected) << column << "," << row;
            }

    const auto snapshot = processor.slotLayerSets[0].load();
    ASSERT_NE (snapshot, nullptr);
    for (const auto& layer : snapshot->layers)
        for (const auto& s : layer.samples)
            EXPECT_EQ (s.audio.getNumSamples(), expected);
}
