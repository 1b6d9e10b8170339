/*
 * Exercises the processor's sample matrices. There are four slots, and each holds an automatic
 * grid and a manual grid of 12 columns by 5 rows, a mode choosing which grid plays, an automatic
 * priority and an undo stack. Edits go through commitMatrixState, clearMatrix, clearMatrixCell,
 * moveMatrixCell, toggleMatrixCellEnabled, toggleMatrixMappingMode and setAutoPriority; the tests
 * check which of them push an undo step, request a playback reset or notify the host, and that
 * refused requests leave all three untouched. Slot state is read under matrixMutex, and grids are
 * compared as describe strings such as "c3r2=a", with "(off)" for disabled cells and "(missing)"
 * for missing ones.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "HostChangeCounter.h"
#include "MatrixTestSupport.h"

#include <memory>

using namespace matrixtest;

namespace
{
    using Mode = Processor::MatrixMappingMode;
    using Priority = Processor::MatrixAutoPriority;
    using Source = Processor::MatrixMappingSource;

    // Each test gets its own heap Processor; because home is declared first, it is constructed
    // before the processor and destroyed after it.
    class SampleMatrix : public ::testing::Test
    {
    protected:
        fixtures::ScopedTempHome home;
        std::unique_ptr<Processor> processor = std::make_unique<Processor>();

        // No range check and no locking: index must lie in 0..matrixSlotCount-1, and callers that
        // read while the processor may write take matrixMutex, as the two helpers below do.
        Processor::MatrixSlotState& slot (int index) { return processor->matrixSlots[(size_t) index]; }

        size_t undoSteps (int index)
        {
            // The lock is released on return, so these helpers must not be called while a test
            // already holds matrixMutex.
            std::lock_guard<std::mutex> lock (processor->matrixMutex);
            return slot (index).undoStack.size();
        }

        juce::String playing (int index)
        {
            std::lock_guard<std::mutex> lock (processor->matrixMutex);
            // playingState yields the grid selected by the slot's current mode, so the string
            // changes when the mode toggles even if neither grid does.
            return describe (slot (index).playingState());
        }

        // Commits a manual matrix holding the named files at the given cells.
        void commitManual (int index, std::initializer_list<std::tuple<int, int, const char*>> placed)
        {
            // Cells not named in placed stay default (unoccupied), and the single commit adds one
            // undo step and makes the manual grid play.
            Processor::MatrixState state;
            for (const auto& [column, row, name] : placed)
                state.at (column, row) = makeCell (samplePath (name));
            processor->commitMatrixState (index, Mode::manual, state);
        }
    };
}

TEST_F (SampleMatrix, StartsWithFourEmptyAutomaticSlots)
{
    // Every slot starts in automatic mode with velocity priority, empty grids whose cells default
    // to enabled, no undo history, unmuted, a full 0..1 velocity range and no published layer set.
    for (int s = 0; s < Processor::matrixSlotCount; ++s)
    {
        EXPECT_EQ (slot (s).mode, Mode::automatic);
        EXPECT_EQ (slot (s).priority, Priority::velocityPriority);
        EXPECT_TRUE (slot (s).undoStack.empty());
        EXPECT_EQ (occupiedCount (slot (s).autoState), 0);
        EXPECT_EQ (occupiedCount (slot (s).manualState), 0);
        for (const auto& cell : slot (s).autoState.cells)
            EXPECT_TRUE (cell.enabled);
        EXPECT_FALSE (processor->slotMuted[s].load());
        EXPECT_EQ (processor->slotVelocityRangeStart[s].load(), 0.0f);
        EXPECT_EQ (processor->slotVelocityRangeEnd[s].load(), 1.0f);
        EXPECT_EQ (processor->slotLayerSets[(size_t) s].load(), nullptr);
    }
    // With nothing loaded, the shape is (0, 0), which the shape test below also shows for an empty
    // playing grid.
    EXPECT_EQ (processor->activeSlot.load(), 0);
    EXPECT_FALSE (processor->playbackRuntimeResetPending.load());
    EXPECT_TRUE (processor->loadedLayerFiles.isEmpty());
    EXPECT_EQ (processor->getSampleMappingShape(), std::make_pair (0, 0));
}

TEST_F (SampleMatrix, CellIndexRunsRowByRow)
{
    // Cells are laid out row after row with 12 per row: indexOf(11, 4) = 4 * 12 + 11 = 59, the
    // last cell.
    EXPECT_EQ (Processor::MatrixState::indexOf (0, 0), 0);
    EXPECT_EQ (Processor::MatrixState::indexOf (11, 0), 11);
    EXPECT_EQ (Processor::MatrixState::indexOf (0, 1), 12);
    EXPECT_EQ (Processor::MatrixState::indexOf (11, 4), 59);
}

TEST_F (SampleMatrix, SlotArgumentsFollowTheUnsignedRule)
{
    // slotFromArgument reads the int as unsigned and caps it at 3, so -1 (0xFFFFFFFF) and INT_MIN
    // go to slot 3; limitSlotIndex caps the signed value, so negatives go to 0 and large values to
    // 3.
    struct Case { int argument; int slotIndex; int activeIndex; };
    const Case cases[] {
        { 0, 0, 0 }, { 1, 1, 1 }, { 2, 2, 2 }, { 3, 3, 3 }, { 4, 3, 3 }, { 1000, 3, 3 },
        { -1, 3, 0 }, { -2, 3, 0 }, { std::numeric_limits<int>::min(), 3, 0 }, { std::numeric_limits<int>::max(), 3, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.argument);
        EXPECT_EQ (Processor::slotFromArgument (c.argument), c.slotIndex);
        EXPECT_EQ (Processor::limitSlotIndex (c.argument), c.activeIndex);

        // Through the operations themselves: a clear pushes one undo step on the selected slot only.
        Processor fresh;
        // Every slot gets one committed cell, so each starts with exactly one undo step and the
        // clear below has something to empty wherever it lands.
        Processor::MatrixState one;
        one.at (0, 0) = makeCell (samplePath ("a"));
        for (int s = 0; s < 4; ++s)
            fresh.commitMatrixState (s, Processor::MatrixMappingMode::manual, one);
        // clearMatrix resolves its argument like slotFromArgument, so only slot c.slotIndex
        // reaches two steps; for -1 that is slot 3, not slot 0.
        EXPECT_TRUE (fresh.clearMatrix (c.argument));
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ (fresh.matrixSlots[(size_t) s].undoStack.size(), s == c.slotIndex ? 2u : 1u) << "slot " << s;

        // setActiveSlot and toggleSlotMuted resolve their argument like limitSlotIndex instead, so
        // for -1 they act on slot 0.
        fresh.setActiveSlot (c.argument);
        EXPECT_EQ (fresh.activeSlot.load(), c.activeIndex);

        EXPECT_TRUE (fresh.toggleSlotMuted (c.argument));
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ (fresh.slotMuted[s].load(), s == c.activeIndex) << "slot " << s;
    }
}

TEST_F (SampleMatrix, ToggleSlotMutedFlipsAndReturnsTheNewValueWithoutUndoOrPublication)
{
    commitManual (1, { { 0, 0, "a" } });
    const auto steps = undoSteps (1);
    const auto snapshot = processor->slotLayerSets[1].load();
    // Cleared after the commit so that the check at the end sees only what the two toggles did.
    processor->playbackRuntimeResetPending = false;

    // The return value is the mute state after the flip: true, then false on the second call.
    EXPECT_TRUE (processor->toggleSlotMuted (1));
    EXPECT_TRUE (processor->slotMuted[1].load());
    EXPECT_FALSE (processor->toggleSlotMuted (1));
    EXPECT_FALSE (processor->slotMuted[1].load());

    // Muting is a runtime flag: the undo depth, the published layer-set pointer and the reset
    // request all stay as they were.
    EXPECT_EQ (undoSteps (1), steps);
    EXPECT_EQ (processor->slotLayerSets[1].load(), snapshot);
    EXPECT_FALSE (processor->playbackRuntimeResetPending.load());
}

TEST_F (SampleMatrix, UndoKeepsTheNewestThirtyTwoStepsInOrder)
{
    // 33 edits: the slot holds 1, 2, ... 33 cells after each of them.
    Processor::MatrixState state;
    // afterEdit[k] holds the playing grid after edit k + 1, with k + 1 cells in flat cells 0..k.
    std::vector<juce::String> afterEdit;
    for (int edit = 0; edit < 33; ++edit)
    {
        state.cells[(size_t) edit] = makeCell (samplePath ("s" + juce::String (edit)));
        processor->commitMatrixState (2, Mode::manual, state);
        afterEdit.push_back (playing (2));
    }

    // 33 commits would give 33 steps; the cap keeps 32 by dropping the oldest one, which held the
    // empty grid from before the first edit.
    EXPECT_EQ (undoSteps (2), 32u);

    // Each undo returns to the state after the previous edit; the 32nd reaches the state after the first.
    for (int undo = 0; undo < 32; ++undo)
    {
        EXPECT_TRUE (processor->undoMatrixEdit (2)) << undo;
        // Undo number undo + 1 returns to the grid after edit 32 - undo: the first goes to
        // afterEdit[31] (32 cells) and the 32nd to afterEdit[0] (one cell).
        EXPECT_EQ (playing (2), afterEdit[(size_t) (31 - undo)]) << undo;
    }

    EXPECT_EQ (undoSteps (2), 0u);
    // With the stack empty, undo reports false and the grid stays at the state after the first
    // edit, since the step that held the empty grid was dropped.
    EXPECT_FALSE (processor->undoMatrixEdit (2));
    EXPECT_EQ (playing (2), afterEdit.front());
}

TEST_F (SampleMatrix, UndoRestoresModeAndPriorityWithBothMatrices)
{
    Processor::MatrixState automaticSet;
    automaticSet.at (0, 0) = makeCell (samplePath ("a"));
    processor->commitMatrixState (0, Mode::automatic, automaticSet);

    // The manual grid is empty, so the switch copies the automatic grid into it and "a" plays at
    // c0r0 in manual mode.
    processor->toggleMatrixMappingMode (0);
    ASSERT_EQ (processor->getMatrixMode (0), Mode::manual);
    ASSERT_TRUE (processor->moveMatrixCell (0, 0, 0, 3, 2, false));

    processor->setAutoPriority (0, Priority::roundRobinPriority);
    ASSERT_EQ (slot (0).priority, Priority::roundRobinPriority);

    // A step saves priority, mode and both grids together, so undoing the priority change keeps
    // the later move (c3r2) in place.
    EXPECT_TRUE (processor->undoMatrixEdit (0)); // the priority change
    EXPECT_EQ (slot (0).priority, Priority::velocityPriority);
    EXPECT_EQ (playing (0), "c3r2=a");

    EXPECT_TRUE (processor->undoMatrixEdit (0)); // the move
    EXPECT_EQ (playing (0), "c0r0=a");

    // Undoing the switch restores automatic mode and also the empty manual grid that held nothing
    // before the switch copied into it.
    EXPECT_TRUE (processor->undoMatrixEdit (0)); // the mode switch
    EXPECT_EQ (processor->getMatrixMode (0), Mode::automatic);
    EXPECT_EQ (occupiedCount (slot (0).manualState), 0);

    // Four steps in total: load, switch, move, priority; a fifth undo finds none.
    EXPECT_TRUE (processor->undoMatrixEdit (0)); // the load
    EXPECT_EQ (occupiedCount (slot (0).autoState), 0);
    EXPECT_FALSE (processor->undoMatrixEdit (0));
}

TEST_F (SampleMatrix, UndoStepsShareDecodedSamples)
{
    Processor::MatrixState state;
    state.at (0, 0) = makeCell (samplePath ("a"));
    processor->commitMatrixState (0, Mode::manual, state);
    processor->clearMatrix (0);

    // This lock is held until the test ends, so no call that locks matrixMutex again, such as
    // undoSteps or playing, may follow it.
    std::lock_guard<std::mutex> lock (processor->matrixMutex);
    ASSERT_EQ (slot (0).undoStack.size(), 2u);
    // The second step snapshots the grid before the clear, and its cell's layer compares equal to
    // the layer that was committed.
    EXPECT_EQ (slot (0).undoStack.back().manualState.at (0, 0).layer, state.at (0, 0).layer);
}

TEST_F (SampleMatrix, CommitStoresTheMatrixOfItsModeAndMakesItPlay)
{
    Processor::MatrixState automaticSet;
    automaticSet.at (1, 0) = makeCell (samplePath ("auto"));
    // An automatic commit stores autoState and keeps automatic mode.
    processor->commitMatrixState (1, Mode::automatic, automaticSet);
    EXPECT_EQ (processor->getMatrixMode (1), Mode::automatic);
    EXPECT_EQ (playing (1), "c1r0=auto");

    Processor::MatrixState manualSet;
    manualSet.at (4, 3) = makeCell (samplePath ("hand"));
    // A manual commit switches the slot to manual, so the manual grid plays while the automatic
    // grid from the first commit stays stored.
    processor->commitMatrixState (1, Mode::manual, manualSet);
    EXPECT_EQ (processor->getMatrixMode (1), Mode::manual);
    EXPECT_EQ (playing (1), "c4r3=hand");

    std::lock_guard<std::mutex> lock (processor->matrixMutex);
    EXPECT_EQ (describe (slot (1).autoState), "c1r0=auto");
    // Two commits, two steps: a commit adds a step whatever its mode.
    EXPECT_EQ (slot (1).undoStack.size(), 2u);
}

TEST_F (SampleMatrix, CommitTellsTheHostUnlessAStateRestoreRuns)
{
    // stateChanges counts the host notifications the processor sends.
    HostChangeCounter listener (*processor);
    Processor::MatrixState one;
    one.at (0, 0) = makeCell (samplePath ("a"));

    processor->commitMatrixState (0, Mode::automatic, one);
    EXPECT_EQ (listener.stateChanges, 1);

    // While stateRestoreInProgress is set, a commit still applies but sends no notification, so
    // the count stays at 1.
    processor->stateRestoreInProgress = true;
    processor->commitMatrixState (0, Mode::automatic, one);
    EXPECT_EQ (listener.stateChanges, 1);
    processor->stateRestoreInProgress = false;

    // The editor's edits tell it too, each once (every such change: StateChangesTest.cpp).
    processor->clearMatrix (0);
    processor->toggleMatrixMappingMode (0);
    processor->undoMatrixEdit (0);
    // Clear, mode toggle and undo add one notification each: 1 + 3 = 4.
    EXPECT_EQ (listener.stateChanges, 4);
}

TEST_F (SampleMatrix, GetCellInfoCopiesTheCellOfThePlayingMatrix)
{
    LayerSpec spec;
    spec.path = samplePath ("info");
    spec.rms = 0.2f;
    spec.peak = 0.7f;
    // Built with Source::tag, so the info below must report the source stored in the cell, not the
    // mode of the commit.
    auto cell = makeCell (spec, Source::tag);
    cell.startOffset = 12;
    cell.invertPolarity = true;
    Processor::MatrixState state;
    state.at (5, 4) = cell;
    processor->commitMatrixState (3, Mode::automatic, state);

    const auto info = processor->getCellInfo (3, 5, 4);
    EXPECT_EQ (info.file, cell.file);
    EXPECT_TRUE (info.occupied);
    EXPECT_FALSE (info.missing);
    EXPECT_TRUE (info.enabled);
    EXPECT_EQ (info.source, Source::tag);
    EXPECT_EQ (info.peak, 0.7f);
    EXPECT_EQ (info.rms, 0.2f);
    // Rate, channel count and length come from the decoded fixture sample: 16 samples at 48000 Hz
    // give lengthSeconds = 16 / 48000.
    EXPECT_EQ (info.sampleRate, 48000.0);
    EXPECT_EQ (info.channels, 1);
    EXPECT_EQ (info.lengthSamples, 16);
    EXPECT_EQ (info.lengthSeconds, 16.0 / 48000.0);
    EXPECT_EQ (info.startOffset, 12);
    EXPECT_TRUE (info.invertPolarity);

    // The manual grid was empty, so the switch copies the cell, and copies carry Source::manual.
    processor->toggleMatrixMappingMode (3);
    EXPECT_EQ (processor->getCellInfo (3, 5, 4).source, Source::manual);
}

TEST_F (SampleMatrix, GetCellInfoOutsideTheMatrixIsADefaultCell)
{
    commitManual (0, { { 0, 0, "a" } });
    // Column 12 and row 5 are one past the grid; -1 is below it in either axis.
    const std::pair<int, int> outside[] { { 12, 0 }, { 0, 5 }, { -1, 0 }, { 0, -1 }, { 12, 5 } };
    for (const auto& [column, row] : outside)
    {
        // Each request outside the grid yields a default info: unoccupied, enabled, no file,
        // source none and zero peak, whatever the grid holds.
        const auto info = processor->getCellInfo (0, column, row);
        EXPECT_FALSE (info.occupied);
        EXPECT_TRUE (info.enabled);
        EXPECT_FALSE (info.missing);
        EXPECT_EQ (info.file, juce::File());
        EXPECT_EQ (info.source, Source::none);
        EXPECT_EQ (info.peak, 0.0f);
    }
}

TEST_F (SampleMatrix, ClearMatrixCellEmptiesOneOccupiedCellInEitherMode)
{
    // The cell operations run on whichever grid is playing, so both modes must behave the same.
    for (const auto mode : { Mode::automatic, Mode::manual })
    {
        Processor::MatrixState state;
        state.at (2, 1) = makeCell (samplePath ("x"));
        state.at (3, 1) = makeCell (samplePath ("y"));
        processor->commitMatrixState (0, mode, state);
        const auto steps = undoSteps (0);
        // Cleared so the refused calls below can be shown to request no reset.
        processor->playbackRuntimeResetPending = false;

        // Each false return leaves the undo depth and the reset flag unchanged, whether the cell
        // is empty or lies outside the grid.
        EXPECT_FALSE (processor->clearMatrixCell (0, 4, 1)); // empty
        EXPECT_FALSE (processor->clearMatrixCell (0, 12, 1)); // outside
        EXPECT_FALSE (processor->clearMatrixCell (0, 2, 5));
        EXPECT_EQ (undoSteps (0), steps);
        EXPECT_FALSE (processor->playbackRuntimeResetPending.load());

        // Only c2r1 empties; its neighbour in the same row stays.
        EXPECT_TRUE (processor->clearMatrixCell (0, 2, 1));
        EXPECT_EQ (playing (0), "c3r1=y");
        EXPECT_EQ (undoSteps (0), steps + 1);
        EXPECT_TRUE (processor->playbackRuntimeResetPending.load());

        // The step saved before the clear brings back both cells.
        EXPECT_TRUE (processor->undoMatrixEdit (0));
        EXPECT_EQ (playing (0), "c2r1=x c3r1=y");
    }
}

// Clearing a matrix that holds nothing is no edit: no UNDO step, nothing told.
TEST_F (SampleMatrix, ClearMatrixEmptiesOnlyThePlayingMatrixAndTakesAStepWhenItEmptiesSomething)
{
    // A slot with nothing in either grid refuses the clear.
    EXPECT_FALSE (processor->clearMatrix (1));
    EXPECT_EQ (undoSteps (1), 0u);

    Processor::MatrixState automaticSet;
    automaticSet.at (0, 0) = makeCell (samplePath ("a"));
    processor->commitMatrixState (1, Mode::automatic, automaticSet);
    processor->toggleMatrixMappingMode (1); // manual now holds a copy
    // The manual grid holds the copied cell, so this clear empties something and adds a step.
    EXPECT_TRUE (processor->clearMatrix (1));
    // Now the playing grid is empty, so the same call is refused with no step.
    EXPECT_FALSE (processor->clearMatrix (1));

    std::lock_guard<std::mutex> lock (processor->matrixMutex);
    EXPECT_EQ (occupiedCount (slot (1).manualState), 0);
    EXPECT_EQ (describe (slot (1).autoState), "c0r0=a");
    // Three steps: commit, mode switch, clear; the automatic grid is left as committed.
    EXPECT_EQ (slot (1).undoStack.size(), 3u);
}

TEST_F (SampleMatrix, ToggleEnabledWorksOnlyOnOccupiedManualCells)
{
    Processor::MatrixState state;
    state.at (0, 0) = makeCell (samplePath ("a"));
    state.at (1, 0) = makeMissingCell (samplePath ("gone"));
    processor->commitMatrixState (0, Mode::automatic, state);
    const auto steps = undoSteps (0);

    // In automatic mode the enabled flag cannot be toggled, even on an occupied cell.
    EXPECT_FALSE (processor->toggleMatrixCellEnabled (0, 0, 0)); // automatic mode
    EXPECT_EQ (undoSteps (0), steps);

    // The same grid committed as manual, which adds one step before the count is taken again.
    processor->commitMatrixState (0, Mode::manual, state);
    const auto manualSteps = undoSteps (0);
    // An empty cell and column 12 are both refused without a step.
    EXPECT_FALSE (processor->toggleMatrixCellEnabled (0, 2, 0)); // empty
    EXPECT_FALSE (processor->toggleMatrixCellEnabled (0, 12, 0));
    EXPECT_EQ (undoSteps (0), manualSteps);

    EXPECT_TRUE (processor->toggleMatrixCellEnabled (0, 0, 0));
    EXPECT_FALSE (processor->getCellInfo (0, 0, 0).enabled);
    EXPECT_TRUE (processor->toggleMatrixCellEnabled (0, 1, 0)); // missing cells toggle too
    EXPECT_FALSE (processor->getCellInfo (0, 1, 0).enabled);
    EXPECT_TRUE (processor->toggleMatrixCellEnabled (0, 0, 0));
    EXPECT_TRUE (processor->getCellInfo (0, 0, 0).enabled);
    // Each of the three accepted toggles adds its own step.
    EXPECT_EQ (undoSteps (0), manualSteps + 3);

    // Undoing the last toggle returns c0r0 to the disabled state from the toggle before it.
    EXPECT_TRUE (processor->undoMatrixEdit (0));
    EXPECT_FALSE (processor->getCellInfo (0, 0, 0).enabled);
}

TEST_F (SampleMatrix, MoveCopyAndSwapInManualMode)
{
    struct Case
    {
        const char* name;
        int fromColumn, fromRow, toColumn, toRow;
        bool copy;
        const char* expected;
    };
    // The starting grid has a at c0r0 (enabled, source tag) and b at c1r0 (disabled, source
    // automatic); the expected strings drop the "(off)" marker.
    const Case cases[] {
        { "move to an empty cell", 0, 0, 5, 2, false, "c1r0=b c5r2=a" },
        { "move onto an occupied cell swaps", 0, 0, 1, 0, false, "c0r0=b c1r0=a" },
        { "copy to an empty cell", 0, 0, 5, 2, true, "c0r0=a c1r0=b c5r2=a" },
        { "copy onto an occupied cell replaces it", 0, 0, 1, 0, true, "c0r0=a c1r0=a" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor::MatrixState state;
        state.at (0, 0) = makeCell (samplePath ("a"));
        state.at (1, 0) = makeCell (samplePath ("b"));
        state.at (1, 0).enabled = false;
        state.at (0, 0).source = Source::tag;
        state.at (1, 0).source = Source::automatic;
        processor->commitMatrixState (2, Mode::manual, state);
        const auto steps = undoSteps (2);
        const auto before = playing (2);

        // Refused requests return false, so ASSERT stops this case before its results are read.
        ASSERT_TRUE (processor->moveMatrixCell (2, c.fromColumn, c.fromRow, c.toColumn, c.toRow, c.copy));
        EXPECT_EQ (playing (2).replace ("(off)", ""), c.expected);
        EXPECT_EQ (undoSteps (2), steps + 1);

        {
            std::lock_guard<std::mutex> lock (processor->matrixMutex);
            const auto& manual = slot (2).manualState;
            const auto& target = manual.at (c.toColumn, c.toRow);
            // Whatever the operation, the cell written at the target is marked Source::manual.
            EXPECT_EQ (target.source, Source::manual);
            // The moved or copied cell keeps its flags and shares its decoded sample.
            EXPECT_EQ (target.enabled, state.at (c.fromColumn, c.fromRow).enabled);
            EXPECT_EQ (target.layer, state.at (c.fromColumn, c.fromRow).layer);

            const auto& source = manual.at (c.fromColumn, c.fromRow);
            // A copy leaves the source cell untouched, tag source included; a move onto an
            // occupied cell puts the target's old cell (b, disabled) at the source, marked manual;
            // a move onto an empty cell empties the source.
            if (c.copy)
                EXPECT_EQ (source.source, Source::tag);
            else if (state.at (c.toColumn, c.toRow).occupied)
            {
                EXPECT_EQ (source.source, Source::manual);
                EXPECT_FALSE (source.enabled);
            }
            else
                EXPECT_FALSE (source.occupied);
        }

        // One undo restores the whole grid as it was before the operation.
        EXPECT_TRUE (processor->undoMatrixEdit (2));
        EXPECT_EQ (playing (2), before);
    }
}

TEST_F (SampleMatrix, MoveRefusesInvalidRequestsWithoutAStep)
{
    Processor::MatrixState state;
    state.at (0, 0) = makeCell (samplePath ("a"));
    processor->commitMatrixState (0, Mode::automatic, state);
    const auto autoSteps = undoSteps (0);

    // Automatic mode: a no-op for moves and copies.
    EXPECT_FALSE (processor->moveMatrixCell (0, 0, 0, 1, 0, false));
    EXPECT_FALSE (processor->moveMatrixCell (0, 0, 0, 1, 0, true));
    EXPECT_EQ (undoSteps (0), autoSteps);
    EXPECT_EQ (playing (0), "c0r0=a");

    processor->commitMatrixState (0, Mode::manual, state);
    const auto steps = undoSteps (0);
    struct Case { int fc, fr, tc, tr; };
    // Each refused case is tried both as a move and as a copy: onto itself, from an empty cell,
    // and from or to a cell outside the grid.
    const Case refused[] {
        { 0, 0, 0, 0 },   // onto itself
        { 3, 3, 0, 0 },   // empty source
        { 12, 0, 0, 0 }, { 0, 5, 0, 0 }, { -1, 0, 0, 0 },
        { 0, 0, 12, 0 }, { 0, 0, 0, 5 }, { 0, 0, 0, -1 },
    };
    for (const auto& c : refused)
        for (const bool copy : { false, true })
            EXPECT_FALSE (processor->moveMatrixCell (0, c.fc, c.fr, c.tc, c.tr, copy)) << c.fc << c.fr << c.tc << c.tr;

    // None of the sixteen refused calls added a step or changed the grid.
    EXPECT_EQ (undoSteps (0), steps);
    EXPECT_EQ (playing (0), "c0r0=a");
}

TEST_F (SampleMatrix, SwitchingToManualCopiesTheAutomaticMatrixWhenManualIsEmpty)
{
    Processor::MatrixState state;
    state.at (0, 0) = makeCell (samplePath ("a"));
    state.at (3, 1) = makeCell (samplePath ("b"));
    state.at (3, 1).enabled = false;
    processor->commitMatrixState (0, Mode::automatic, state);

    // The manual grid is empty, so the whole automatic grid is copied, including b's disabled
    // flag.
    processor->toggleMatrixMappingMode (0);
    EXPECT_EQ (processor->getMatrixMode (0), Mode::manual);
    EXPECT_EQ (playing (0), "c0r0=a c3r1=b(off)");
    // The copied cells are re-marked Source::manual; an empty cell reports none.
    EXPECT_EQ (processor->getCellInfo (0, 0, 0).source, Source::manual);
    EXPECT_EQ (processor->getCellInfo (0, 3, 1).source, Source::manual);
    EXPECT_EQ (processor->getCellInfo (0, 4, 1).source, Source::none);
}

// When the manual grid already holds the same files as the automatic grid, the switch keeps the
// manual positions and enabled flags instead of copying.
TEST_F (SampleMatrix, SwitchingToManualWithTheSameFilesKeepsTheManualArrangement)
{
    Processor::MatrixState automaticSet;
    automaticSet.at (0, 0) = makeCell (samplePath ("a"));
    automaticSet.at (1, 0) = makeCell (samplePath ("b"));
    processor->commitMatrixState (0, Mode::automatic, automaticSet);
    processor->toggleMatrixMappingMode (0);
    // a is moved to c7r4 and then b at c1r0 is disabled, so the manual grid no longer matches the
    // automatic layout.
    ASSERT_TRUE (processor->moveMatrixCell (0, 0, 0, 7, 4, false));
    ASSERT_TRUE (processor->toggleMatrixCellEnabled (0, 1, 0));
    processor->toggleMatrixMappingMode (0); // back to automatic: re-placed from the manual cells
    // The lambda holds the lock only while it reads, so playing() below can take matrixMutex
    // again.
    const auto arranged = [this] { std::lock_guard<std::mutex> l (processor->matrixMutex); return describe (slot (0).manualState); }();

    processor->toggleMatrixMappingMode (0);
    EXPECT_EQ (playing (0), arranged);
    EXPECT_EQ (arranged, "c1r0=b(off) c7r4=a");
}

TEST_F (SampleMatrix, SwitchingToManualMergesANewAutomaticSet)
{
    // Manual arrangement of a, b, c; then a new automatic set b, C, d, e arrives (C.wav is not c.wav).
    Processor::MatrixState manualSet;
    manualSet.at (6, 2) = makeCell (samplePath ("b"));
    manualSet.at (6, 2).enabled = false;
    manualSet.at (0, 4) = makeCell (samplePath ("a"));
    manualSet.at (1, 0) = makeCell (samplePath ("c"));
    processor->commitMatrixState (0, Mode::manual, manualSet);

    Processor::MatrixState automaticSet;
    automaticSet.at (0, 0) = makeCell (samplePath ("d"));
    automaticSet.at (1, 0) = makeCell (samplePath ("b"));
    // C.wav differs from c.wav only in letter case, and files are compared by exact path, so it
    // counts as a new file and c is dropped.
    automaticSet.at (2, 0) = makeCell ("/samples/C.wav");
    automaticSet.at (3, 0) = makeCell (samplePath ("e"));
    automaticSet.at (3, 0).enabled = false;
    processor->commitMatrixState (0, Mode::automatic, automaticSet);

    processor->toggleMatrixMappingMode (0);

    std::lock_guard<std::mutex> lock (processor->matrixMutex);
    const auto& merged = slot (0).manualState;
    // b keeps its manual place (and stays disabled), a and c are dropped, d, C and e fill column 0 from row 0.
    EXPECT_EQ (describe (merged), "c0r0=d c0r1=C c0r2=e c6r2=b(off)");
    // Every occupied cell of the merged grid is marked manual, including the cells that come from
    // the automatic set.
    for (const auto& cell : merged.cells)
    {
        if (cell.occupied)
        {
            EXPECT_EQ (cell.source, Source::manual);
        }
    }
    EXPECT_TRUE (merged.at (0, 2).enabled);                                          // left-over entries are enabled
    EXPECT_EQ (merged.at (6, 2).layer, automaticSet.at (1, 0).layer);                 // content from the automatic cell
    EXPECT_EQ (merged.at (0, 1).file.getFullPathName(), "/samples/C.wav");
    // The switch rewrites only the manual grid; the automatic grid keeps its four cells and e's
    // disabled flag.
    EXPECT_EQ (describe (slot (0).autoState), "c0r0=d c1r0=b c2r0=C c3r0=e(off)");
}

TEST_F (SampleMatrix, MergeFillsFreeCellsColumnByColumnAroundManualCells)
{
    Processor::MatrixState manualSet;
    // keep holds c0r1 in the manual grid, and the automatic set also contains keep, so that cell
    // stays where it is.
    manualSet.at (0, 1) = makeCell (samplePath ("keep"));
    processor->commitMatrixState (0, Mode::manual, manualSet);

    Processor::MatrixState automaticSet;
    for (int i = 0; i < 7; ++i)
        automaticSet.cells[(size_t) i] = makeCell (samplePath ("n" + juce::String (i)));
    automaticSet.cells[7] = makeCell (samplePath ("keep"));
    processor->commitMatrixState (0, Mode::automatic, automaticSet);

    processor->toggleMatrixMappingMode (0);
    // The seven new files fill free cells down each column before moving right, skipping c0r1: n0
    // goes to c0r0, n1..n3 to c0r2..c0r4, then n4..n6 to c1r0..c1r2; describe lists cells row by
    // row.
    EXPECT_EQ (playing (0), "c0r0=n0 c1r0=n4 c0r1=keep c1r1=n5 c0r2=n1 c1r2=n6 c0r3=n2 c0r4=n3");
}

TEST_F (SampleMatrix, SwitchingToAutomaticRePlacesTheManualCells)
{
    Processor::MatrixState manualSet;
    manualSet.at (4, 4) = makeCell (samplePath ("a"));
    manualSet.at (4, 4).enabled = false;
    manualSet.at (0, 0) = makeCell (samplePath ("b"));
    processor->commitMatrixState (0, Mode::manual, manualSet);

    // With no missing cell, the automatic grid is rebuilt from the manual files rather than
    // copied.
    processor->toggleMatrixMappingMode (0);
    EXPECT_EQ (processor->getMatrixMode (0), Mode::automatic);

    std::lock_guard<std::mutex> lock (processor->matrixMutex);
    const auto& automaticState = slot (0).autoState;
    // Both files are re-placed enabled and marked automatic, although a was disabled in the manual
    // grid.
    EXPECT_EQ (occupiedCount (automaticState), 2);
    for (const auto& cell : automaticState.cells)
    {
        if (cell.occupied)
        {
            EXPECT_TRUE (cell.enabled);
            EXPECT_EQ (cell.source, Source::automatic);
        }
    }
    // Equal loudness and RMS: the path decides.
    EXPECT_EQ (describe (automaticState), "c0r0=a c1r0=b");
    // The manual grid keeps its own positions and a's disabled flag.
    EXPECT_EQ (describe (slot (0).manualState), "c0r0=b c4r4=a(off)");
}

// A missing cell in the manual grid makes the switch copy the manual grid as it is: same
// positions, the disabled flag and Source::manual.
TEST_F (SampleMatrix, SwitchingToAutomaticWithAMissingCellCopiesTheManualMatrix)
{
    Processor::MatrixState manualSet;
    manualSet.at (4, 4) = makeCell (samplePath ("a"));
    manualSet.at (4, 4).enabled = false;
    manualSet.at (2, 1) = makeMissingCell (samplePath ("gone"));
    processor->commitMatrixState (0, Mode::manual, manualSet);

    processor->toggleMatrixMappingMode (0);

    std::lock_guard<std::mutex> lock (processor->matrixMutex);
    EXPECT_EQ (describe (slot (0).autoState), "c2r1=gone(missing) c4r4=a(off)");
    EXPECT_EQ (slot (0).autoState.at (2, 1).source, Source::manual);
}

TEST_F (SampleMatrix, ModeSwitchStopsVoicesButKeepsTheRoundRobinState)
{
    // A mode switch requests a playback reset but leaves the round-robin reset flag alone, and it
    // adds an undo step.
    processor->toggleMatrixMappingMode (0);
    EXPECT_TRUE (processor->playbackRuntimeResetPending.load());
    EXPECT_FALSE (processor->roundRobinResetPending.load());
    EXPECT_EQ (undoSteps (0), 1u);

    // The switch back is an edit too and adds a second step.
    processor->toggleMatrixMappingMode (0);
    EXPECT_EQ (processor->getMatrixMode (0), Mode::automatic);
    EXPECT_EQ (undoSteps (0), 2u);
}

TEST_F (SampleMatrix, EditsRequestAFullPlaybackReset)
{
    commitManual (0, { { 0, 0, "a" } });
    // Both flags are cleared after the commit so the clear alone must set them.
    processor->playbackRuntimeResetPending.store (false);
    processor->roundRobinResetPending.store (false);
    // Unlike a mode switch, a clear also requests a round-robin reset.
    EXPECT_TRUE (processor->clearMatrix (0));
    EXPECT_TRUE (processor->playbackRuntimeResetPending.load());
    EXPECT_TRUE (processor->roundRobinResetPending.load());
}

TEST_F (SampleMatrix, ShapeFollowsTheActiveSlotsPlayingMatrix)
{
    // The shape counts occupied cells even when they are missing or disabled, so slots 1, 2 and 3
    // all report the full grid.
    Processor::MatrixState onlyMissing;
    onlyMissing.at (3, 3) = makeMissingCell (samplePath ("gone"));
    processor->commitMatrixState (2, Mode::manual, onlyMissing);

    Processor::MatrixState onlyDisabled;
    onlyDisabled.at (0, 0) = makeCell (samplePath ("off"));
    onlyDisabled.at (0, 0).enabled = false;
    processor->commitMatrixState (1, Mode::automatic, onlyDisabled);

    Processor::MatrixState one;
    one.at (11, 4) = makeCell (samplePath ("one"));
    processor->commitMatrixState (3, Mode::automatic, one);

    struct Case { int active; std::pair<int, int> shape; };
    // Slot 0 holds nothing and gives (0, 0); any occupied cell gives the full (12, 5).
    const Case cases[] { { 0, { 0, 0 } }, { 1, { 12, 5 } }, { 2, { 12, 5 } }, { 3, { 12, 5 } } };
    for (const auto& c : cases)
    {
        processor->activeSlot = c.active;
        EXPECT_EQ (processor->getSampleMappingShape(), c.shape) << c.active;
    }

    // Out-of-range values of activeSlot are limited by the reader.
    processor->activeSlot = -5;
    EXPECT_EQ (processor->getSampleMappingShape(), std::make_pair (0, 0));
    processor->activeSlot = 9;
    EXPECT_EQ (processor->getSampleMappingShape(), std::make_pair (12, 5));

    // The other matrix does not count.
    processor->activeSlot = 2;
    // Slot 2 switches to automatic; the manual grid holds a missing cell, so it is copied and the
    // shape stays full.
    processor->toggleMatrixMappingMode (2); // automatic: the missing cell is copied over
    EXPECT_EQ (processor->getSampleMappingShape(), std::make_pair (12, 5));
    // The clear empties only the automatic grid that now plays; the manual grid still holds the
    // missing cell, yet the shape drops to (0, 0).
    processor->clearMatrix (2);
    EXPECT_EQ (processor->getSampleMappingShape(), std::make_pair (0, 0));
}

// Linux file systems tell letter case apart: Kick.wav and kick.wav are two files.
TEST (SampleFileIdentity, PathsCompareExactly)
{
    // Only the first pair matches character for character; a difference in case anywhere in the
    // path, in a folder or in the extension makes two files.
    struct Case { const char* a; const char* b; bool same; };
    const Case cases[] {
        { "/samples/Kick.wav", "/samples/Kick.wav", true },
        { "/samples/Kick.wav", "/samples/kick.WAV", false },
        { "/Samples/KICK.wav", "/samples/KICK.wav", false },
        { "/samples/Kick.wav", "/samples/kick.wav", false },
        { "/samples/Kick.wav", "/samples/Kick2.wav", false },
        { "/samples/a/Kick.wav", "/samples/b/Kick.wav", false },
        { "/samples/Kick.wav", "/samples/Kick.aif", false },
    };
    for (const auto& c : cases)
    {
        // The File and string forms must agree on every case.
        EXPECT_EQ (NewProjectAudioProcessor::isSameSampleFile (juce::File (c.a), juce::File (c.b)), c.same) << c.a << " " << c.b;
        EXPECT_EQ (NewProjectAudioProcessor::isSameSampleFilePath (c.a, c.b), c.same) << c.a << " " << c.b;
    }
}
