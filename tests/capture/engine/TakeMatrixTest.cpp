/*
 * Tests how the processor ranks captured takes by a loudness score and lays them into a
 * column-major matrix of cells, softest first, and what it reports about that matrix. Takes are
 * added through the shared test helpers, then setMatrixDimensions lays the same takes out again,
 * so shrinking leaves the loudest without a cell and growing places them again. Cells are read
 * through cellTake, getCellInfoForSlot and getTakeInCell, and hasUnplacedTakesLocked is called
 * only while samplesLock is held. Further tests cover the capture statistics, the slot queries and
 * what clearSamples resets or keeps.
 */
#include "CaptureTestSupport.h"

#include <cmath>

using namespace capturetest;

namespace
{
    // A peak and rms whose score is `score`: 0.72 x peak + 0.28 x rms with rms = 0.
    void addScored (Processor& processor, float score, int captureIndex)
    {
        // With rms at 0 the score is 0.72 x peak, so dividing by 0.72 gives the peak: a score of
        // 0.5 becomes a peak of about 0.694.
        addTake (processor, score / 0.72f, 0.0f, captureIndex);
    }

    // Reads the whole matrix as rows of take indices, the outer index being the row and the inner
    // the column, with -1 for an empty cell; cellTake takes the column before the row.
    std::vector<std::vector<int>> layout (const Processor& processor)
    {
        std::vector<std::vector<int>> rows;
        // The dimensions are read again on each pass, so the result matches whatever the matrix
        // was last set to.
        for (int row = 0; row < processor.matrixRows.load(); ++row)
        {
            rows.emplace_back();
            for (int column = 0; column < processor.matrixColumns.load(); ++column)
                rows.back().push_back (cellTake (processor, column, row));
        }
        return rows;
    }
}

TEST (TakeMatrix, Score)
{
    Processor::CapturedSample a, b;
    a.peak = 0.5f;
    a.rms = 0.1f;
    b.peak = 0.4f;
    b.rms = 0.3f;
    // 0.72 x 0.5 + 0.28 x 0.1 = 0.388 and 0.72 x 0.4 + 0.28 x 0.3 = 0.372, so b ranks as the
    // softer take despite its higher rms.
    EXPECT_NEAR (Processor::takeScore (a), 0.388f, 1.0e-6f);
    EXPECT_NEAR (Processor::takeScore (b), 0.372f, 1.0e-6f);

    // The lower score takes the earlier cell.
    Processor processor;
    // Columns come first, then rows: two columns of one row, as the single-row layout below shows.
    processor.setMatrixDimensions (2, 1);
    addTake (processor, 0.5f, 0.1f, 0);
    addTake (processor, 0.4f, 0.3f, 1);
    // Take 1 (0.372) lands in column 0 and take 0 (0.388) in column 1.
    EXPECT_EQ (layout (processor), (std::vector<std::vector<int>> { { 1, 0 } }));
}

TEST (TakeMatrix, OrderedByLoudnessColumnByColumn)
{
    Processor processor;
    processor.setMatrixDimensions (2, 2);
    addScored (processor, 0.5f, 0);
    addScored (processor, 0.1f, 1);
    // In ascending score order (0.1, 0.3, 0.5) the takes run 1, 2, 0; four cells for three takes
    // leave the last cell of column 1 empty.
    addScored (processor, 0.3f, 2);

    // Column 0 holds take 1 then take 2; column 1 holds take 0 in row 0.
    EXPECT_EQ (layout (processor), (std::vector<std::vector<int>> { { 1, 0 }, { 2, -1 } }));
    // filledCellCount counts placed takes, not the cells of the matrix.
    EXPECT_EQ (processor.filledCellCount.load(), 3);
}

TEST (TakeMatrix, EqualScoresKeepCaptureOrder)
{
    Processor processor;
    processor.setMatrixDimensions (1, 3);
    // Ties are broken by the capture index passed here, not by the order the takes were added:
    // capture 2 sorts before capture 5.
    addScored (processor, 0.2f, 5);
    addScored (processor, 0.2f, 2);
    addScored (processor, 0.1f, 9);

    // Take 1 (capture 2) before take 0 (capture 5); the softer take 2 first.
    EXPECT_EQ (layout (processor), (std::vector<std::vector<int>> { { 2 }, { 1 }, { 0 } }));
}

TEST (TakeMatrix, MoreTakesThanCellsLeavesTheLoudestUnplaced)
{
    Processor processor;

    // All 60 fit the default 12 x 5 matrix at first; take 0 scores 0.60 and take 59 scores 0.01.
    for (int i = 0; i < 60; ++i)
        addScored (processor, 0.01f * (float) (60 - i), i);   // take i has the rank 59 - i

    // Thirty cells for sixty takes: the 30 loudest, takes 0 to 29, lose their cells, and
    // matrixFull reports every cell taken.
    processor.setMatrixDimensions (6, 5);
    EXPECT_EQ (processor.filledCellCount.load(), 30);
    EXPECT_TRUE (processor.matrixFull.load());

    // The 30 softest (takes 30..59) fill 6 x 5, softest in row 0 of column 0.
    EXPECT_EQ (cellTake (processor, 0, 0), 59);
    // Column 0 holds ranks 0 to 4, takes 59 down to 55; the last cell, column 5 row 4, is rank 29,
    // which is take 59 - 29 = 30.
    EXPECT_EQ (cellTake (processor, 0, 4), 55);
    EXPECT_EQ (cellTake (processor, 5, 4), 30);

    // Columns 6 to 11 lie outside the six-column matrix and read empty, though the takes they held
    // still exist unplaced.
    for (int row = 0; row < 5; ++row)
        for (int column = 6; column < 12; ++column)
            EXPECT_EQ (cellTake (processor, column, row), -1);

    {
        // hasUnplacedTakesLocked expects its caller to hold samplesLock, so each check takes the
        // lock for its own scope.
        const std::lock_guard<std::mutex> lock (processor.samplesLock);
        EXPECT_TRUE (processor.hasUnplacedTakesLocked());
    }

    // Growing places them again.
    processor.setMatrixDimensions (12, 5);
    EXPECT_EQ (processor.filledCellCount.load(), 60);
    // Back at 60 cells, rank 59 (the loudest, take 0) fills the last cell, column 11 row 4.
    EXPECT_EQ (cellTake (processor, 11, 4), 0);
    {
        const std::lock_guard<std::mutex> lock (processor.samplesLock);
        EXPECT_FALSE (processor.hasUnplacedTakesLocked());
    }
}

TEST (TakeMatrix, ShrinkingAndGrowingRelaysTheSameTakes)
{
    Processor processor;

    // Scores 0.1 to 0.7 rise with the take index, so rank equals take index and the layouts below
    // read as plain column-major counts.
    for (int i = 0; i < 7; ++i)
        addScored (processor, 0.1f * (float) (i + 1), i);

    // Six cells for seven takes: take 6 has no cell while the matrix is full.
    processor.setMatrixDimensions (3, 2);
    EXPECT_EQ (layout (processor), (std::vector<std::vector<int>> { { 0, 2, 4 }, { 1, 3, 5 } }));
    EXPECT_TRUE (processor.matrixFull.load());

    // Three rows per column now: column 0 gets takes 0 to 2 and column 1 gets takes 3 to 5.
    processor.setMatrixDimensions (2, 3);
    EXPECT_EQ (layout (processor), (std::vector<std::vector<int>> { { 0, 3 }, { 1, 4 }, { 2, 5 } }));

    // Eight cells for seven takes: take 6 comes back in column 3 row 0 and one cell stays empty,
    // so matrixFull turns false.
    processor.setMatrixDimensions (4, 2);
    EXPECT_EQ (layout (processor), (std::vector<std::vector<int>> { { 0, 2, 4, 6 }, { 1, 3, 5, -1 } }));
    EXPECT_FALSE (processor.matrixFull.load());

    // Cells outside the current dimensions are always empty.
    EXPECT_EQ (cellTake (processor, 4, 0), -1);
    EXPECT_EQ (cellTake (processor, 0, 2), -1);
}

TEST (TakeMatrix, UnplacedTakesKeepTheSessionUnexported)
{
    // An export writes only placed takes; while a take has no cell the session must stay unexported.
    Processor processor;
    for (int i = 0; i < 4; ++i)
        addScored (processor, 0.1f * (float) (i + 1), i);
    processor.hasUnexportedSamples.store (true);

    // Two cells for four takes leave takes 2 and 3, the loudest, without a cell.
    processor.setMatrixDimensions (1, 2);
    {
        const std::lock_guard<std::mutex> lock (processor.samplesLock);
        EXPECT_TRUE (processor.hasUnplacedTakesLocked());
    }
    EXPECT_TRUE (processor.hasUnexportedSamples.load()) << "changing the dimensions never clears it";

    // Four cells now hold all four takes.
    processor.setMatrixDimensions (2, 2);
    {
        const std::lock_guard<std::mutex> lock (processor.samplesLock);
        EXPECT_FALSE (processor.hasUnplacedTakesLocked());
    }
}

TEST (TakeMatrix, CellInfo)
{
    Processor processor;
    processor.setCaptureSlotInput (1, 1, true);
    // 441 samples at the 44100 Hz rate reported below give a duration of 441 / 44100 = 0.01 s.
    addTake (processor, 0.5f, 0.2f, 0, { 1, 2, 0, 0, 0 }, 441);

    const auto atZeroDb = processor.getCellInfoForSlot (0, 0, 0);
    EXPECT_TRUE (atZeroDb.inRange);
    EXPECT_TRUE (atZeroDb.hasSample);
    EXPECT_EQ (atZeroDb.peak, 0.5f);
    EXPECT_EQ (atZeroDb.rms, 0.2f);
    EXPECT_EQ (atZeroDb.sampleRate, 44100.0);
    EXPECT_EQ (atZeroDb.lengthSamples, 441);
    EXPECT_NEAR (atZeroDb.durationSeconds, 0.01, 1.0e-12);

    // -6 dB is a factor of 10^(-6/20), about 0.50119, applied to the stored peak of 0.5.
    processor.captureSlots[1].outputGainDb.store (-6.0f);
    const auto quieter = processor.getCellInfoForSlot (1, 0, 0);
    EXPECT_TRUE (quieter.hasSample);
    EXPECT_NEAR (quieter.peak, 0.5f * 0.50119f, 1.0e-5f);

    // At -100 dB the peak reads exactly 0, not 0.5 x 10^-5, so that gain counts as silence.
    processor.captureSlots[1].outputGainDb.store (-100.0f);
    EXPECT_EQ (processor.getCellInfoForSlot (1, 0, 0).peak, 0.0f);

    // A slot the take lacks, an empty cell, cells outside the matrix, slots outside 0..4.
    const auto lacking = processor.getCellInfoForSlot (2, 0, 0);
    EXPECT_TRUE (lacking.inRange);
    EXPECT_FALSE (lacking.hasSample);

    const auto empty = processor.getCellInfoForSlot (0, 1, 0);
    EXPECT_TRUE (empty.inRange);
    EXPECT_FALSE (empty.hasSample);

    // After shrinking to 3 x 2, column 3 and row 2 fall outside the matrix; column 12 lies past
    // even the default 12 columns, and slots 5, -1 and 1000 lie outside 0 to 4.
    processor.setMatrixDimensions (3, 2);
    struct Outside { int slot, column, row; };
    for (const auto& o : { Outside { 0, 3, 0 }, Outside { 0, 0, 2 }, Outside { 0, -1, 0 }, Outside { 0, 0, -1 },
                           Outside { 0, 12, 0 }, Outside { 5, 0, 0 }, Outside { -1, 0, 0 }, Outside { 1000, 0, 0 } })
    {
        SCOPED_TRACE (juce::String (o.slot) + " " + juce::String (o.column) + " " + juce::String (o.row));
        const auto info = processor.getCellInfoForSlot (o.slot, o.column, o.row);
        EXPECT_FALSE (info.inRange);
        EXPECT_FALSE (info.hasSample);
        EXPECT_EQ (info.peak, 0.0f);
    }
}

TEST (TakeMatrix, CaptureStats)
{
    Processor processor;
    auto stats = processor.getCaptureStats();
    EXPECT_FALSE (stats.armed);
    EXPECT_FALSE (stats.readyToCapture);
    EXPECT_FALSE (stats.noiseFloorsLearned);
    // A fresh processor starts at 12 columns by 5 rows, with no next cell to report.
    EXPECT_EQ (stats.columns, 12);
    EXPECT_EQ (stats.rows, 5);
    EXPECT_EQ (stats.totalCells, 60);
    EXPECT_EQ (stats.nextColumn, -1);
    EXPECT_EQ (stats.nextRow, -1);
    EXPECT_EQ (stats.inputPeakDb, -100.0f);

    processor.slotNoiseFloorLearned[0].store (true);
    processor.setMatrixDimensions (4, 3);

    // Seven equal scores fill column 0 (three rows), then column 1, then row 0 of column 2.
    for (int i = 0; i < 7; ++i)
        addScored (processor, 0.1f, i);

    arm (processor);
    stats = processor.getCaptureStats();
    EXPECT_TRUE (stats.armed);
    EXPECT_TRUE (stats.noiseFloorsLearned);
    EXPECT_TRUE (stats.readyToCapture);
    EXPECT_EQ (stats.capturedCount, 7);
    EXPECT_EQ (stats.filledCells, 7);
    EXPECT_EQ (stats.totalCells, 12);
    // The next free cell is therefore column 2, row 1.
    EXPECT_EQ (stats.nextColumn, 2);
    EXPECT_EQ (stats.nextRow, 1);

    // Five more reach 12 of 12 cells: there is no next cell, and a full matrix is not ready to
    // capture.
    for (int i = 7; i < 12; ++i)
        addScored (processor, 0.1f, i);

    stats = processor.getCaptureStats();
    EXPECT_FALSE (stats.readyToCapture);
    EXPECT_EQ (stats.filledCells, 12);
    EXPECT_EQ (stats.nextColumn, -1);
    EXPECT_EQ (stats.nextRow, -1);

    // Not ready while a hit is active or a slot is unlearned.
    processor.setMatrixDimensions (12, 5);
    arm (processor);
    processor.hitActive.store (true);
    EXPECT_FALSE (processor.getCaptureStats().readyToCapture);
    processor.hitActive.store (false);
    EXPECT_TRUE (processor.getCaptureStats().readyToCapture);
    // Giving slot 3 an input while only slot 0's noise floor has been marked learned makes
    // readiness false.
    processor.setCaptureSlotInput (3, 3, false);
    EXPECT_FALSE (processor.getCaptureStats().readyToCapture);

    processor.droppedCaptureCount.store (4);
    EXPECT_EQ (processor.getCaptureStats().droppedCount, 4);
}

TEST (TakeMatrix, StatisticsReadAndResetTheInputPeak)
{
    Processor processor;
    prepare (processor, 44100.0, 2);

    auto input = silence (2, 512);
    input.setSample (1, 100, 0.25f);   // no slot uses channel 1, but while listening every input counts
    run (processor, input);

    // 20 x log10(0.25) = -12.0412 dB; reading the statistics resets the held peak, so the very
    // next read gives the -100 dB floor.
    EXPECT_NEAR (processor.getCaptureStats().inputPeakDb, -12.0412f, 1.0e-3f);
    EXPECT_EQ (processor.getCaptureStats().inputPeakDb, -100.0f);
}

TEST (TakeMatrix, RecordedAndDisabledSlotQueries)
{
    Processor processor;
    EXPECT_FALSE (processor.hasRecordedSamples());
    EXPECT_FALSE (processor.hasDisabledSlotsWithSamples());

    processor.setCaptureSlotInput (2, 2, false);
    addTake (processor, 0.5f, 0.1f, 0, { 1, 0, 1, 0, 0 });
    EXPECT_TRUE (processor.hasRecordedSamples());
    EXPECT_FALSE (processor.hasDisabledSlotsWithSamples());

    // The take has a sample for slot 2, so disabling that slot by toggle makes the query true, and
    // toggling back clears it.
    processor.toggleCaptureSlotEnabled (2);
    EXPECT_TRUE (processor.hasDisabledSlotsWithSamples());
    processor.toggleCaptureSlotEnabled (2);
    EXPECT_FALSE (processor.hasDisabledSlotsWithSamples());

    processor.setCaptureSlotInput (2, -1, false);
    EXPECT_TRUE (processor.hasDisabledSlotsWithSamples()) << "a slot without input counts as disabled";
}

TEST (TakeMatrix, ClearSamplesDropsTakesPreviewAndCounters)
{
    Processor processor;
    prepare (processor, 44100.0, 2);
    addScored (processor, 0.3f, 0);
    addScored (processor, 0.2f, 1);
    processor.droppedCaptureCount.store (3);
    processor.matrixFull.store (true);
    processor.hasUnexportedSamples.store (true);
    processor.slotNoiseFloorLearned[0].store (true);
    processor.setMatrixDimensions (5, 4);
    arm (processor);

    juce::AudioBuffer<float> mix (2, 1000), display (1, 1000);
    mix.clear();
    display.clear();
    // A preview is installed so that clearing can be seen to drop it as well as the takes.
    processor.installPreview (std::move (mix), std::move (display), 0);

    processor.clearSamples();

    EXPECT_FALSE (processor.hasRecordedSamples());
    const auto stats = processor.getCaptureStats();
    EXPECT_EQ (stats.capturedCount, 0);
    EXPECT_EQ (stats.filledCells, 0);
    EXPECT_EQ (stats.droppedCount, 0);
    EXPECT_EQ (processor.filledCellCount.load(), 0);
    EXPECT_FALSE (processor.matrixFull.load());
    EXPECT_FALSE (processor.hasUnexportedSamples.load());
    EXPECT_EQ (processor.previewPosition, -1);
    EXPECT_EQ (processor.previewBuffer.getNumSamples(), 0);
    EXPECT_FALSE (processor.displayRingShowsPreview.load());
    EXPECT_FALSE (processor.displayRingValid.load());

    // Untouched: arming, slots, floors, dimensions.
    EXPECT_TRUE (processor.captureArmed.load());
    EXPECT_TRUE (processor.slotNoiseFloorLearned[0].load());
    EXPECT_EQ (processor.matrixColumns.load(), 5);
    EXPECT_EQ (processor.matrixRows.load(), 4);
    // The take list keeps reserved storage for at least 60 takes after clearing.
    EXPECT_GE (processor.capturedSamples.capacity(), 60u);
}

TEST (TakeMatrix, CellTakesAreSharedNotCopied)
{
    Processor processor;
    processor.setMatrixDimensions (2, 1);
    addTake (processor, 0.5f, 0.1f, 0, { 1, 0, 0, 0, 0 }, 100,
             [] (juce::AudioBuffer<float>& audio) { audio.setSample (0, 7, 0.25f); });

    // Reading a cell's take copies a reference under the lock: no allocation, no free, no copy of the audio.
    Processor::TakePtr held;
    {
        RealtimeGuard::AllowLocks allow { &processor.samplesLock };
        // The guard allows only samplesLock for this read and checks it as realtime safe: handing
        // out the take must not allocate or free.
        RealtimeGuard::expectRealtimeSafe ([&] { held = processor.getTakeInCell (0, 0); }, "reading a cell's take");
    }

    ASSERT_NE (held, nullptr);
    {
        const std::lock_guard<std::mutex> lock (processor.samplesLock);
        // The held pointer is the very object the processor stores, compared under the lock
        // because capturedSamples is shared.
        EXPECT_EQ (held.get(), processor.capturedSamples[0].get());
    }

    EXPECT_EQ (processor.getTakeInCell (1, 0), nullptr) << "empty cell";
    // Column 12, row 5 and column -1 lie outside the matrix and give null.
    EXPECT_EQ (processor.getTakeInCell (12, 0), nullptr);
    EXPECT_EQ (processor.getTakeInCell (0, 5), nullptr);
    EXPECT_EQ (processor.getTakeInCell (-1, 0), nullptr);

    // A reader's reference outlives clearing: the take leaves the processor, its audio stays whole until released.
    processor.clearSamples();
    EXPECT_EQ (processor.getTakeInCell (0, 0), nullptr);
    // After clearing, the test's pointer is the only owner left, and the value the fill callback
    // wrote at sample 7 is still readable.
    EXPECT_EQ (held.use_count(), 1);
    EXPECT_EQ (held->audio.getSample (0, 7), 0.25f);
}
