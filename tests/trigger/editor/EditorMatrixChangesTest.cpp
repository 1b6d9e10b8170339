/*
 * Checks three editor helpers that react to a slot's matrix being replaced: the column range
 * loaded in the active slot, the per-cell path snapshot of a slot's playing matrix, and the flash
 * that marks cells whose file changed. Each case builds a fresh EditorRig, publishes states
 * through commitMatrixState and reads the editor's public fields back. For the flash the order
 * matters: commit the old state, capture its snapshot, commit the new state, then pass the old
 * snapshot to flashChangedMatrixCells, which compares it with the matrix the slot now shows.
 */
#include <gtest/gtest.h>

#include "EditorRig.h"
#include "MatrixTestSupport.h"
#include "RepaintRecorder.h"

using editorrig::EditorRig;
using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using Mode = Processor::MatrixMappingMode;

namespace
{
    // Builds a matrix from (column, row, path) triples, leaving every other cell default; if one
    // cell is named twice the later triple wins, because each one assigns over the cell.
    Processor::MatrixState stateOf (std::initializer_list<std::tuple<int, int, const char*>> cells)
    {
        Processor::MatrixState state;
        for (const auto& [column, row, path] : cells)
            state.at (column, row) = matrixtest::makeCell (juce::String (path));
        return state;
    }

    // Counts cells whose flash level is above zero, over the first matrixCellCount entries only,
    // so any level stored past the grid is never counted.
    int litCells (const EditorRig& rig)
    {
        int lit = 0;
        for (int index = 0; index < Processor::matrixCellCount; ++index)
            lit += rig.editor->matrixCellFlash[(size_t) index] > 0.0f ? 1 : 0;
        return lit;
    }
}

TEST (MatrixChanges, LoadedRangeSpansTheOccupiedColumnsOfTheActiveSlot)
{
    EditorRig rig;
    int first = -1, end = -1;
    // With nothing loaded the call returns false and still writes 0 to both outputs, which the -1
    // starting values make visible.
    EXPECT_FALSE (rig.editor->getLoadedMatrixVelocityStepRange (first, end));
    EXPECT_EQ (first, 0);
    EXPECT_EQ (end, 0);

    // Any rows; a missing cell counts.
    auto state = stateOf ({ { 3, 4, "/k/a.wav" } });
    state.at (7, 1) = matrixtest::makeMissingCell ("/k/b.wav");
    // Slot 1 gets a loaded cell in column 3 and a missing one in column 7, in different rows.
    rig.processor.commitMatrixState (1, Mode::manual, state);
    EXPECT_FALSE (rig.editor->getLoadedMatrixVelocityStepRange (first, end));   // slot 1 is not active

    rig.processor.setActiveSlot (1);
    // Occupied columns 3 and 7 give first 3 and end 8, one past the last occupied column, so the
    // range is half-open and spans the empty columns between.
    ASSERT_TRUE (rig.editor->getLoadedMatrixVelocityStepRange (first, end));
    EXPECT_EQ (first, 3);
    EXPECT_EQ (end, 8);
}

TEST (MatrixChanges, SnapshotHoldsThePlayingMatrixPaths)
{
    EditorRig rig;
    // The same slot is committed twice: the later manual commit decides which matrix the snapshot
    // reads, so the automatic cell at (0, 0) must not appear.
    rig.processor.commitMatrixState (3, Mode::automatic, stateOf ({ { 0, 0, "/k/auto.wav" } }));
    rig.processor.commitMatrixState (3, Mode::manual, stateOf ({ { 5, 2, "/k/manual.wav" } }));

    // Slot arguments outside 0..2 read slot 3; it plays its manual matrix now.
    for (const int slot : { 3, 5, -1 })
    {
        const auto files = rig.editor->captureVisibleMatrixFiles (slot);
        // The snapshot is row-major with 12 columns: row 2, column 5 is index 2 × 12 + 5 = 29.
        EXPECT_EQ (files[(size_t) (2 * 12 + 5)], "/k/manual.wav") << slot;
        EXPECT_EQ (files[0], juce::String()) << slot;
    }

    // Slot 0 holds nothing, so its snapshot equals a default-constructed one.
    EXPECT_EQ (rig.editor->captureVisibleMatrixFiles (0), Editor::MatrixFileSnapshot {});
}

TEST (MatrixChanges, FlashesExactlyTheCellsThatReceivedAnotherFile)
{
    struct Case
    {
        const char* name;
        // before and after are triples in the form stateOf takes; lit lists the (column, row)
        // cells expected to flash.
        std::initializer_list<std::tuple<int, int, const char*>> before, after;
        std::vector<std::pair<int, int>> lit;
    };

    // The cases pin the comparison rule: a case-only path change counts, a swap lights both cells,
    // a move lights only the destination, emptied cells and an unchanged path light nothing.
    const Case cases[] {
        { "files loaded into an empty slot", {}, { { 1, 0, "/k/a.wav" }, { 2, 3, "/k/b.wav" } }, { { 1, 0 }, { 2, 3 } } },
        { "a case-only path change", { { 4, 1, "/k/Snare.wav" } }, { { 4, 1, "/k/snare.wav" } }, { { 4, 1 } } },
        { "a swap", { { 0, 0, "/k/a.wav" }, { 6, 2, "/k/b.wav" } }, { { 0, 0, "/k/b.wav" }, { 6, 2, "/k/a.wav" } }, { { 0, 0 }, { 6, 2 } } },
        { "a move onto an empty cell", { { 0, 0, "/k/a.wav" } }, { { 9, 4, "/k/a.wav" } }, { { 9, 4 } } },
        { "emptied cells", { { 0, 0, "/k/a.wav" }, { 1, 0, "/k/b.wav" } }, { { 1, 0, "/k/b.wav" } }, {} },
        { "the same paths decoded again", { { 0, 0, "/k/a.wav" } }, { { 0, 0, "/k/a.wav" } }, {} },
        { "no change at all", {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        EditorRig rig;
        auto& editor = *rig.editor;
        rig.processor.setActiveSlot (2);
        rig.processor.commitMatrixState (2, Mode::manual, stateOf (c.before));
        const auto before = editor.captureVisibleMatrixFiles (2);

        rig.processor.commitMatrixState (2, Mode::manual, stateOf (c.after));
        // The recorder is installed after both commits, so only repaints caused by the flash are
        // recorded.
        auto& repaints = editortest::RepaintRecorder::install (editor);
        editor.rangeVisibleStartColumn = -7;   // the handles are recomputed only when something flashed
        // The snapshot taken before the second commit is the "old" side of the comparison.
        editor.flashChangedMatrixCells (before, 2);

        EXPECT_EQ (litCells (rig), (int) c.lit.size()) << c.name;
        for (const auto& [column, row] : c.lit)
            EXPECT_EQ (rig.flash (column, row), 1.0f) << c.name;

        if (c.lit.empty())
        {
            EXPECT_TRUE (repaints.areas.empty()) << c.name;
            EXPECT_EQ (editor.rangeVisibleStartColumn, -7) << c.name;
        }
        else
        {
            // When any cell lights, the repaint covers the whole matrix, and the range handles are
            // recomputed away from the -7 marker.
            EXPECT_TRUE (repaints.covered (editor.matrixBounds)) << c.name;
            EXPECT_NE (editor.rangeVisibleStartColumn, -7) << c.name;
        }
    }
}
