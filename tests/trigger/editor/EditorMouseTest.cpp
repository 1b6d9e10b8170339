/*
 * Drives the plugin editor through an EditorRig with simulated mouse presses, drags, releases and
 * double clicks, then checks the results in the processor and the editor. Press points come from
 * the rig's layout helpers (cell centres, column boundaries, the range-handle band), so the same
 * checks run at each of presets 0, 1 and 2. Results are read back as slot descriptions taken under
 * the matrix mutex, undo step counts, parameter values and gesture logs, the pending preview
 * request, and editor fields such as the drag flags. Each test builds a fresh rig, so no state
 * carries from one test to the next.
 */
#include <gtest/gtest.h>

#include "EditorRig.h"
#include "ParameterLog.h"
#include "MatrixTestSupport.h"
#include "engine/Parameters.h"
#include "VoicesTestSupport.h"

using editorrig::EditorRig;
using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using Mode = Processor::MatrixMappingMode;

namespace
{
    using editortest::ParameterLog;
    // Modifier flags passed as the modifiers argument of rig.click, press, drag and release; 0
    // means no modifier.
    constexpr int alt = juce::ModifierKeys::altModifier;
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;

    // Reads the slot's playing state under matrixMutex, so the text is one consistent snapshot;
    // the lock is released when the string is returned. Tests compare these strings before and
    // after an action to prove it changed nothing, and a fully cleared slot describes as an empty
    // string here.
    juce::String describeSlot (const Processor& processor, int slot)
    {
        const std::lock_guard<std::mutex> lock (processor.matrixMutex);
        return matrixtest::describe (processor.matrixSlots[(size_t) slot].playingState());
    }

    // Slot 0 playing cells "a" at (0, 0) and "b" at (1, 0) in the given mode.
    void loadTwoCells (Processor& processor, Mode mode)
    {
        // A fresh state holding only the two cells; the commit replaces slot 0's state in the
        // given mode.
        Processor::MatrixState state;
        state.at (0, 0) = matrixtest::makeCell (matrixtest::samplePath ("a"));
        state.at (1, 0) = matrixtest::makeCell (matrixtest::samplePath ("b"));
        processor.commitMatrixState (0, mode, state);
    }

    // The preview request the audio thread would take next, cleared after reading.
    bool takePreviewRequest (Processor& processor, int& column)
    {
        // The column is read before the flag is exchanged. Because exchange(false) both reports
        // and clears the request, a second call returns false until the editor posts a new one, so
        // tests also call this once just to drain a stale request.
        column = processor.previewRequestVelocityIndex.load();
        return processor.previewRequestPending.exchange (false);
    }
}

// Checks matrix-cell and indicator-cell hit tests at each preset: cell centres and left edges hit,
// while gaps and margins miss.
TEST (EditorMouse, HitTestsFindCellsAndMissGapsAndMargins)
{
    for (const int preset : { 0, 1, 2 })
    {
        EditorRig rig (preset);
        const auto L = rig.layout();
        // A gap of at least one pixel keeps the half-gap points used below strictly between two
        // cells.
        ASSERT_GE (L.gap, 1.0f);

        // Both grid corners (0, 0) and (11, 4) plus one inner cell, so the grid has at least 12
        // columns and 5 rows.
        for (const auto& [column, row] : { std::pair { 0, 0 }, { 11, 4 }, { 5, 2 } })
        {
            // The -9 sentinels show that a hit writes both outputs.
            int v = -9, r = -9;
            EXPECT_TRUE (rig.editor->hitTestMatrixCell (rig.cellCentre (column, row), v, r));
            EXPECT_EQ (v, column);
            EXPECT_EQ (r, row);

            // Cell edges count as inside.
            const auto left = rig.boundaryX (column);
            // boundaryX(column) is the cell's left edge, and a point exactly on it still hits that
            // column.
            EXPECT_TRUE (rig.editor->hitTestMatrixCell ({ left, rig.cellCentre (column, row).y }, v, r));
            EXPECT_EQ (v, column);
        }

        int v = 0, r = 0;
        // Half a gap left of column 4's edge is the middle of the gap between columns 3 and 4.
        const auto gapX = rig.boundaryX (4) - L.gap / 2.0f;
        EXPECT_FALSE (rig.editor->hitTestMatrixCell ({ gapX, rig.cellCentre (3, 1).y }, v, r)) << preset;
        // A miss resets both outputs to -1 rather than leaving them unchanged.
        EXPECT_EQ (v, -1);
        EXPECT_EQ (r, -1);
        // The point (1, 1) lies in the window margin, outside the grid.
        EXPECT_FALSE (rig.editor->hitTestMatrixCell ({ 1.0f, 1.0f }, v, r));

        // The WAVE cell is never an indicator hit; the others are, in their bounds.
        juce::Rectangle<int> cell;
        EXPECT_FALSE (rig.editor->hitTestIndicatorCell (EditorRig::centreOf (rig.editor->waveCellBounds), cell));
        ASSERT_TRUE (rig.editor->hitTestIndicatorCell (EditorRig::centreOf (rig.editor->lpfCellBounds), cell));
        EXPECT_EQ (cell, rig.editor->lpfCellBounds);
        const auto right = rig.editor->phaseCellBounds.getRight();
        // The right edge is exclusive: a point at getRight() may hit a neighbour, but never the
        // PHASE cell itself, while half a pixel to the left does.
        EXPECT_FALSE (rig.editor->hitTestIndicatorCell ({ (float) right, (float) rig.editor->phaseCellBounds.getCentreY() }, cell)
                      && cell == rig.editor->phaseCellBounds);
        EXPECT_TRUE (rig.editor->hitTestIndicatorCell ({ (float) right - 0.5f, (float) rig.editor->phaseCellBounds.getCentreY() }, cell));
    }
}

// Alt in a gap clears every cell of the slot as one undoable step; undo puts the cells back and
// flashes them.
TEST (EditorMouse, AltInAGapClearsTheWholeSlotAndUndoRestoresIt)
{
    EditorRig rig;
    voicetest::loadColumns (rig.processor, 0, { 1, 2, 3 }, 2);
    const auto loaded = describeSlot (rig.processor, 0);

    // Midway through the gap between columns 1 and 2, at row 0's height.
    const auto gap = juce::Point<float> (rig.boundaryX (2) - rig.layout().gap / 2.0f, rig.cellCentre (2, 0).y);
    rig.click (gap);   // without Alt nothing happens
    EXPECT_EQ (describeSlot (rig.processor, 0), loaded);

    rig.click (gap, alt);
    EXPECT_EQ (describeSlot (rig.processor, 0), juce::String());
    // Clearing enables the undo button, and the undo click below restores the exact earlier
    // description.
    EXPECT_TRUE (rig.editor->matrixUndoButton.isEnabled());

    EditorRig::clickButton (rig.editor->matrixUndoButton);
    EXPECT_EQ (describeSlot (rig.processor, 0), loaded);
    EXPECT_EQ (rig.flash (2, 1), 1.0f);   // the cells that got their files back
}

TEST (EditorMouse, AltOnACellClearsOnlyAnOccupiedManualCell)
{
    // Each case presses Alt in row 0 over two loaded cells and gives the number of occupied cells
    // expected afterwards.
    struct Case
    {
        const char* name;
        Mode mode;
        int column;   // pressed in row 0; columns 0 and 1 are occupied
        int occupiedAfter;
    };

    // Only the occupied manual cell removes a single cell and leaves 1; the empty manual cell and
    // the automatic-mode press both end with no occupied cells.
    const Case cases[] {
        { "occupied manual cell", Mode::manual, 0, 1 },
        { "empty manual cell", Mode::manual, 5, 0 },
        { "automatic mode", Mode::automatic, 0, 0 },
    };

    for (const auto& c : cases)
    {
        EditorRig rig;
        loadTwoCells (rig.processor, c.mode);

        rig.click (rig.cellCentre (c.column, 0), alt);

        // Declared after the rig, so the lock is released before the rig is destroyed at the end
        // of each iteration.
        const std::lock_guard<std::mutex> lock (rig.processor.matrixMutex);
        EXPECT_EQ (matrixtest::occupiedCount (rig.processor.matrixSlots[0].playingState()), c.occupiedAfter) << c.name;
    }
}

// A muted slot ignores every press: Alt clears, double clicks, drags and auditions all leave the
// slot and its undo history unchanged.
TEST (EditorMouse, AMutedSlotIgnoresEveryCellPress)
{
    EditorRig rig;
    voicetest::loadColumns (rig.processor, 0, { 0, 1 });
    rig.processor.toggleSlotMuted (0);
    const auto loaded = describeSlot (rig.processor, 0);
    const auto steps = rig.undoSteps (0);
    // A non-reset value, so the test can see that the press path still resets the preview memory
    // to (-1, -1).
    rig.editor->lastPreviewedCell = { 4, 4 };

    rig.click (rig.cellCentre (0, 0), alt);
    // A click count of 2 makes this a double click, as in the other tests.
    rig.click (rig.cellCentre (0, 0), 0, 2);
    rig.press (rig.cellCentre (1, 0));
    // Pressing an occupied cell of a muted slot starts no cell drag, so the release below drops
    // nothing.
    EXPECT_FALSE (rig.editor->cellDragActive);
    rig.release (rig.cellCentre (3, 0));

    EXPECT_EQ (describeSlot (rig.processor, 0), loaded);
    EXPECT_EQ (rig.undoSteps (0), steps);
    EXPECT_EQ (rig.editor->lastPreviewedCell, std::make_pair (-1, -1));
    int column = 0;
    // No audition request was posted by any of these presses.
    EXPECT_FALSE (takePreviewRequest (rig.processor, column));
}

// In manual mode a double click toggles a cell's enabled flag; in automatic mode it auditions
// instead, and a missing cell does neither.
TEST (EditorMouse, DoubleClickTogglesManualCellsAndLocatesMissingOnes)
{
    EditorRig rig;
    Processor::MatrixState state;
    state.at (0, 0) = matrixtest::makeCell (matrixtest::samplePath ("a"));
    state.at (1, 0) = matrixtest::makeMissingCell ("/gone/b.wav");
    rig.processor.commitMatrixState (0, Mode::manual, state);

    rig.click (rig.cellCentre (0, 0), 0, 2);
    EXPECT_FALSE (rig.processor.getCellInfo (0, 0, 0).enabled);
    rig.click (rig.cellCentre (0, 0), 0, 2);
    EXPECT_TRUE (rig.processor.getCellInfo (0, 0, 0).enabled);

    // In automatic mode a double click auditions instead.
    rig.processor.commitMatrixState (0, Mode::automatic, state);
    int column = -1;
    // Drains any request left from the earlier clicks, so the check below sees only this double
    // click's request.
    takePreviewRequest (rig.processor, column);
    rig.click (rig.cellCentre (0, 0), 0, 2);
    // In automatic mode the enabled flag stays as it was.
    EXPECT_TRUE (rig.processor.getCellInfo (0, 0, 0).enabled);
    EXPECT_TRUE (takePreviewRequest (rig.processor, column));
    EXPECT_EQ (column, 0);

    // A missing cell is never auditioned or toggled.
    rig.click (rig.cellCentre (1, 0), 0, 2);
    EXPECT_FALSE (takePreviewRequest (rig.processor, column));
    EXPECT_TRUE (rig.processor.getCellInfo (0, 1, 0).enabled);
}

TEST (EditorMouse, IndicatorCellsCycleTheirChoices)
{
    EditorRig rig;
    const auto rrMode = EditorRig::centreOf (rig.editor->rrModeCellBounds);
    ParameterLog log (*rig.processor.parameters.getParameter (VastrinParameters::rrMode));

    // From its default, each press steps the RR mode to the next choice and wraps after the last.
    const char* expected[] { "Random", "Random No-Repeat", "Cycle" };
    for (const auto* text : expected)
    {
        rig.click (rrMode, 0, 2);   // a double click steps once per press too
        EXPECT_EQ (rig.choiceText (VastrinParameters::rrMode), text);
    }
    // Three choices normalise to 0, 0.5 and 1; the default sits at 0, so the presses log 0.5, then
    // 1.0, then wrap to 0.0. Each step is wrapped in its own begin/end gesture.
    EXPECT_EQ (log.events.joinIntoString (" "), "begin 0.5000 end begin 1.0000 end begin 0.0000 end");

    rig.click (EditorRig::centreOf (rig.editor->rrResetCellBounds));
    EXPECT_EQ (rig.choiceText (VastrinParameters::rrReset), "Threshold Timeout");

    // LINK with no instance selected: stays "Off" and disabled, and turns a stray "Hard" off.
    const auto link = EditorRig::centreOf (rig.editor->linkCellBounds);
    // With linkSelection empty, a LINK click leaves the mode Off and the enable switch at 0.
    rig.click (link);
    EXPECT_EQ (rig.choiceText (VastrinParameters::instanceLinkMode), "Off");
    EXPECT_EQ (rig.plainValue (VastrinParameters::instanceLinkEnable), 0.0f);

    auto* mode = rig.processor.parameters.getParameter (VastrinParameters::instanceLinkMode);
    auto* enable = rig.processor.parameters.getParameter (VastrinParameters::instanceLinkEnable);
    // Puts the mode at normalised 0 with the enable switch on, the stray state that
    // forceInstanceLinkModeOff must undo.
    mode->setValueNotifyingHost (0.0f);
    enable->setValueNotifyingHost (1.0f);
    // The first call reports that it changed something; the second finds nothing left to change
    // and returns false.
    EXPECT_TRUE (rig.editor->forceInstanceLinkModeOff());
    EXPECT_FALSE (rig.editor->forceInstanceLinkModeOff());
    EXPECT_EQ (rig.choiceText (VastrinParameters::instanceLinkMode), "Off");
    EXPECT_EQ (enable->getValue(), 0.0f);

    // With a selection LINK toggles "Hard" and the enable switch with it.
    rig.editor->linkSelection = { 42 };
    // Called directly rather than through a click; each call flips between Hard and Off and sets
    // the enable switch to match.
    rig.editor->cycleChoiceParameter (VastrinParameters::instanceLinkMode);
    EXPECT_EQ (rig.choiceText (VastrinParameters::instanceLinkMode), "Hard");
    EXPECT_EQ (enable->getValue(), 1.0f);
    rig.editor->cycleChoiceParameter (VastrinParameters::instanceLinkMode);
    EXPECT_EQ (rig.choiceText (VastrinParameters::instanceLinkMode), "Off");
    EXPECT_EQ (enable->getValue(), 0.0f);

    // A parameter that is not a choice is not cycled.
    const auto mix = rig.processor.parameters.getParameter ("mix")->getValue();
    rig.editor->cycleChoiceParameter ("mix");
    EXPECT_EQ (rig.processor.parameters.getParameter ("mix")->getValue(), mix);

    // PHASE flips with a gesture.
    ParameterLog phaseLog (*rig.processor.parameters.getParameter (VastrinParameters::phaseInvert));
    // Two clicks flip PHASE on and back off, each inside its own gesture.
    rig.click (EditorRig::centreOf (rig.editor->phaseCellBounds));
    rig.click (EditorRig::centreOf (rig.editor->phaseCellBounds));
    EXPECT_EQ (phaseLog.events.joinIntoString (" "), "begin 1.0000 end begin 0.0000 end");
}

// Horizontal drags on the HPF and LPF cells move the normalised value by distance over (width -
// 16), clamped to 0..1, in a single gesture; a double click restores the default frequency.
TEST (EditorMouse, FilterCellsDragAcrossTheirWidthAndDoubleClickRestoresTheDefault)
{
    struct Case
    {
        const char* id;
        // A pointer-to-member lets one loop body read either cell's bounds from the editor.
        juce::Rectangle<int> Editor::* cell;
        float defaultHz;
    };

    for (const auto& c : { Case { VastrinParameters::inputHPF, &Editor::hpfCellBounds, 58.0f },
                           Case { VastrinParameters::inputLPF, &Editor::lpfCellBounds, 20000.0f } })
    {
        EditorRig rig;
        auto* parameter = rig.processor.parameters.getParameter (c.id);
        // Starting from normalised 0 makes each expected value equal to the drag distance over 60
        // px.
        parameter->setValueNotifyingHost (0.0f);
        const auto cell = (*rig.editor).*(c.cell);
        ASSERT_EQ (cell.getWidth() - 16, 60) << "at 100 % the drag spans 60 px";

        ParameterLog log (*parameter);
        const auto start = EditorRig::centreOf (cell);
        rig.press (start);
        // Traced: +30 px over 60 gives 0.5, +60 gives 1.0, +200 clamps at 1.0, and -90 (which
        // would give -1.5) clamps at 0.0.
        rig.drag (start.translated (30.0f, 0.0f));
        EXPECT_NEAR (parameter->getValue(), 0.5f, 1e-6f) << c.id;
        rig.drag (start.translated (60.0f, 0.0f));
        EXPECT_NEAR (parameter->getValue(), 1.0f, 1e-6f) << c.id;
        rig.drag (start.translated (200.0f, 0.0f));
        EXPECT_EQ (parameter->getValue(), 1.0f);
        rig.drag (start.translated (-90.0f, 0.0f));
        EXPECT_EQ (parameter->getValue(), 0.0f);
        rig.release (start.translated (-90.0f, 0.0f));
        // Release ends the filter drag, putting filterDragMode back to 0.
        EXPECT_EQ (rig.editor->filterDragMode, 0);

        // One gesture around the whole drag; values without gestures of their own.
        ASSERT_GE (log.events.size(), 3);
        EXPECT_EQ (log.events[0], "begin");
        EXPECT_EQ (log.events[log.events.size() - 1], "end");
        // Searching for "begin" from index 1 finds none, so only the first event opened a gesture.
        EXPECT_EQ (log.events.indexOf ("begin", false, 1), -1);

        rig.click (start, 0, 2);
        // The tolerance is relative to the default: 1e-4 of 20000 Hz allows 2 Hz.
        EXPECT_NEAR (rig.plainValue (c.id), c.defaultHz, c.defaultHz * 1e-4f) << c.id;
        EXPECT_EQ (rig.editor->filterDragMode, 0);
    }
}

// Vertical drags on the velocity-curve panel change the plain value by 2 per panel height, clamped
// to -1..1; a double click sets plain 0.
TEST (EditorMouse, VelocityCurveDragsAndADoubleClickMakesItStraight)
{
    EditorRig rig;
    auto* curve = rig.processor.parameters.getParameter (VastrinParameters::velocityCurve);
    curve->setValueNotifyingHost (curve->convertTo0to1 (-0.8f));

    const auto panel = rig.editor->velocityCurveBounds;
    const auto centre = EditorRig::centreOf (panel);
    ParameterLog log (*curve);

    // Upward by half the height raises the curve by 1.
    rig.press (centre);
    // Traced: starting from -0.8, half a panel height upward adds 1 and gives 0.2; five heights
    // upward clamps at 1.0.
    rig.drag (centre.translated (0.0f, -(float) panel.getHeight() / 2.0f));
    EXPECT_NEAR (rig.plainValue (VastrinParameters::velocityCurve), 0.2f, 1e-3f);
    rig.drag (centre.translated (0.0f, -(float) panel.getHeight() * 5.0f));
    EXPECT_NEAR (rig.plainValue (VastrinParameters::velocityCurve), 1.0f, 1e-6f);
    rig.release (centre);
    EXPECT_EQ (log.events[0], "begin");
    EXPECT_EQ (log.events[log.events.size() - 1], "end");

    // The plain value 0, a straight curve: normalised 0.5, not 0 (which would be -1).
    rig.click (centre, 0, 2);
    EXPECT_EQ (rig.plainValue (VastrinParameters::velocityCurve), 0.0f);
    // Plain 0 sits at normalised 0.5, which confirms the plain range is -1..1.
    EXPECT_EQ (curve->getValue(), 0.5f);
    EXPECT_FALSE (rig.editor->velocityCurveDragActive);
}

// Range handles sit on column boundaries set by the slot's start and end fractions; the nearer
// handle takes a press, and dragging keeps start and end at least one column apart.
TEST (EditorMouse, RangeHandlesFollowTheFractionsAndStopShortOfEachOther)
{
    for (const int preset : { 0, 1, 2 })
    {
        SCOPED_TRACE ("preset " + std::to_string (preset));
        EditorRig rig (preset);
        voicetest::loadColumns (rig.processor, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 });
        // With all 12 columns loaded, 0.25 × 12 = 3 and 0.75 × 12 = 9 give the visible columns
        // checked below.
        rig.processor.slotVelocityRangeStart[0].store (0.25f);
        rig.processor.slotVelocityRangeEnd[0].store (0.75f);
        rig.editor->ensureMatrixRangeVisibleColumns (0);
        EXPECT_EQ (rig.editor->rangeVisibleStartColumn, 3);
        EXPECT_EQ (rig.editor->rangeVisibleEndColumn, 9);

        const auto y = rig.rangeHandleY();
        bool isStart = false;
        // Handles at boundaries 3 and 9 split their grab areas at boundary 6: half a pixel to the
        // left takes the start handle, half a pixel to the right takes the end.
        ASSERT_TRUE (rig.editor->hitTestMatrixRangeHandle ({ rig.boundaryX (4), y }, isStart));
        EXPECT_TRUE (isStart);
        ASSERT_TRUE (rig.editor->hitTestMatrixRangeHandle ({ rig.boundaryX (8), y }, isStart));
        EXPECT_FALSE (isStart);
        EXPECT_TRUE (rig.editor->hitTestMatrixRangeHandle ({ rig.boundaryX (6) - 0.5f, y }, isStart));
        EXPECT_TRUE (isStart);
        EXPECT_TRUE (rig.editor->hitTestMatrixRangeHandle ({ rig.boundaryX (6) + 0.5f, y }, isStart));
        EXPECT_FALSE (isStart);
        // The same x at a cell's height misses, so handles are only hit inside their band.
        EXPECT_FALSE (rig.editor->hitTestMatrixRangeHandle ({ rig.boundaryX (6), rig.cellCentre (6, 0).y }, isStart));

        // The start handle dragged past the end stops one column short of it.
        rig.press ({ rig.boundaryX (3), y });
        EXPECT_TRUE (rig.editor->rangeStartHandleDragging);
        // Dragging the start to boundary 11 stops at 8, one short of the end at 9, and stores 8/12
        // while the end fraction stays 0.75.
        rig.drag ({ rig.boundaryX (11), y });
        EXPECT_EQ (rig.editor->rangeVisibleStartColumn, 8);
        EXPECT_FLOAT_EQ (rig.processor.slotVelocityRangeStart[0].load(), 8.0f / 12.0f);
        EXPECT_FLOAT_EQ (rig.processor.slotVelocityRangeEnd[0].load(), 0.75f);
        rig.release ({ rig.boundaryX (11), y });
        EXPECT_FALSE (rig.editor->rangeStartHandleDragging);

        // The end handle dragged past the start, and beyond the grid.
        rig.press ({ rig.boundaryX (9), y });
        EXPECT_TRUE (rig.editor->rangeEndHandleDragging);
        // The end cannot pass below start + 1 = 9, and beyond the grid it clamps to 12, which is
        // fraction 1.0.
        rig.drag ({ 0.0f, y });
        EXPECT_EQ (rig.editor->rangeVisibleEndColumn, 9);
        rig.drag ({ rig.boundaryX (12) + 100.0f, y });
        EXPECT_EQ (rig.editor->rangeVisibleEndColumn, 12);
        EXPECT_FLOAT_EQ (rig.processor.slotVelocityRangeEnd[0].load(), 1.0f);
        rig.release ({ 0.0f, y });
    }
}

// The band's edges at every scale, and its last whole pixel row: a press there grabs the handle and auditions
// nothing (at 150 % that row lies half a pixel above the band's unrounded bottom).
TEST (EditorMouse, RangeHandleBandEdgesAtEveryScale)
{
    for (const int preset : { 0, 1, 2 })
    {
        SCOPED_TRACE ("preset " + std::to_string (preset));
        EditorRig rig (preset);
        Processor::MatrixState state;
        for (int column = 0; column < Processor::matrixVelocityColumns; ++column)
            state.at (column, 0) = matrixtest::makeCell (matrixtest::samplePath ("c" + juce::String (column)));
        rig.processor.commitMatrixState (0, Mode::automatic, state);
        rig.editor->ensureMatrixRangeVisibleColumns (0);

        const auto band = rig.rangeHandleBand();
        // One pixel left of boundary 12, the grid's right end, where the end handle sits when the
        // whole range is loaded.
        const auto x = rig.boundaryX (12) - 1.0f;
        bool isStart = true;
        EXPECT_TRUE (rig.editor->hitTestMatrixRangeHandle ({ x, band.top }, isStart));
        EXPECT_FALSE (isStart);
        // The band's top is inclusive and its bottom exclusive, checked a quarter pixel either
        // side.
        EXPECT_FALSE (rig.editor->hitTestMatrixRangeHandle ({ x, band.top - 0.25f }, isStart));
        EXPECT_TRUE (rig.editor->hitTestMatrixRangeHandle ({ x, band.bottom - 0.25f }, isStart));
        EXPECT_FALSE (rig.editor->hitTestMatrixRangeHandle ({ x, band.bottom }, isStart));

        // The last whole pixel row inside the band: for example, a bottom of 80.5 gives ceil 81
        // minus 1, row 80.
        const auto lastRow = std::ceil (band.bottom) - 1.0f;
        rig.press ({ x, lastRow });
        EXPECT_TRUE (rig.editor->rangeEndHandleDragging);
        int column = -1;
        // A press that grabs a handle must post no audition for the cell beneath it.
        EXPECT_FALSE (takePreviewRequest (rig.processor, column)) << "row " << lastRow << " auditioned column " << column;
        rig.release ({ x, lastRow });
    }
}

// Fractions count only the loaded span of columns, not the whole grid.
TEST (EditorMouse, RangeOverFewLoadedColumnsUsesRealFractions)
{
    for (const int preset : { 0, 1, 2 })
    {
        SCOPED_TRACE ("preset " + std::to_string (preset));
        EditorRig rig (preset);
        voicetest::loadColumns (rig.processor, 0, { 2, 3, 4, 5 });
        const auto y = rig.rangeHandleY();

        // Start handle from column 2 to 3: (3 - 2) / 4.
        rig.press ({ rig.boundaryX (2), y });
        // One pixel past boundary 3 still settles the handle on column 3.
        rig.drag ({ rig.boundaryX (3) + 1.0f, y });
        rig.release ({ rig.boundaryX (3), y });
        EXPECT_FLOAT_EQ (rig.processor.slotVelocityRangeStart[0].load(), 0.25f);
        // The end fraction stays at 1.0, the far end of the loaded span.
        EXPECT_FLOAT_EQ (rig.processor.slotVelocityRangeEnd[0].load(), 1.0f);
    }

    // A single loaded column spans exactly that column.
    EditorRig single;
    voicetest::loadColumns (single.processor, 0, { 7 });
    // Inverted fractions (start 0.9, end 0.1) still give the single loaded column 7, from boundary
    // 7 to 8.
    single.processor.slotVelocityRangeStart[0].store (0.9f);
    single.processor.slotVelocityRangeEnd[0].store (0.1f);
    single.editor->ensureMatrixRangeVisibleColumns (0);
    EXPECT_EQ (single.editor->rangeVisibleStartColumn, 7);
    EXPECT_EQ (single.editor->rangeVisibleEndColumn, 8);
}

// Sweeping a held press across the row auditions each enabled, present, in-range cell exactly
// once.
TEST (EditorMouse, SweepingAuditionsEachPlayableInRangeCellOnce)
{
    EditorRig rig;
    Processor::MatrixState state;
    for (int column = 0; column < 6; ++column)
        state.at (column, 0) = matrixtest::makeCell (matrixtest::samplePath ("c" + juce::String (column)));
    // Column 2 is disabled, column 3 is missing, and the end fraction 5/6 of six loaded columns
    // leaves column 5 out of range.
    state.at (2, 0).enabled = false;
    state.at (3, 0) = matrixtest::makeMissingCell ("/gone/c3.wav");
    rig.processor.commitMatrixState (0, Mode::automatic, state);
    rig.processor.slotVelocityRangeEnd[0].store (5.0f / 6.0f);   // column 5 out of range

    std::vector<int> auditioned;
    int column = -1;

    // An automatic cell starts no gesture, so the held button sweeps.
    rig.press (rig.cellCentre (0, 0));
    if (takePreviewRequest (rig.processor, column))
        auditioned.push_back (column);

    // Visits each cell three times (left, centre, right) and one column past the loaded ones, so
    // repeats and empty cells are both tested.
    for (int c = 0; c < 7; ++c)
        for (const auto dx : { -4.0f, 0.0f, 4.0f })
        {
            rig.drag (rig.cellCentre (c, 0).translated (dx, 0.0f));
            if (takePreviewRequest (rig.processor, column))
                auditioned.push_back (column);
        }

    rig.release (rig.cellCentre (6, 0));
    // Only 0, 1 and 4 are auditioned: 2 is disabled, 3 missing, 5 out of range and 6 empty, and
    // none is repeated.
    EXPECT_EQ (auditioned, (std::vector<int> { 0, 1, 4 }));
    // Release clears the preview memory, so the next press can audition the same cell again.
    EXPECT_EQ (rig.editor->lastPreviewedCell, std::make_pair (-1, -1));
    EXPECT_EQ (rig.flash (4, 0), 1.0f);
}

// Dragging an occupied manual cell moves it to an empty cell, swaps it with an occupied one, or
// copies it when Ctrl is held at either the press or the release; each drop adds exactly one undo
// step.
TEST (EditorMouse, CellDragMovesSwapsAndCopiesWithCtrl)
{
    struct Case
    {
        const char* name;
        int pressModifiers, releaseModifiers;
        std::pair<int, int> target;
        const char* after;
    };

    // Expected descriptions read "c<column>r<row>=<sample>", starting from a at c0r0 and b at
    // c1r0.
    const Case cases[] {
        { "move onto an empty cell", 0, 0, { 5, 2 }, "c1r0=b c5r2=a" },
        { "swap with an occupied cell", 0, 0, { 1, 0 }, "c0r0=b c1r0=a" },
        { "Ctrl at the press copies", ctrl, 0, { 5, 2 }, "c0r0=a c1r0=b c5r2=a" },
        { "Ctrl at the release copies", 0, ctrl, { 5, 2 }, "c0r0=a c1r0=b c5r2=a" },
    };

    for (const auto& c : cases)
    {
        EditorRig rig;
        loadTwoCells (rig.processor, Mode::manual);
        const auto steps = rig.undoSteps (0);
        // Clears every flash first, so the 1.0 checked after the drop must come from the drop
        // itself.
        rig.editor->matrixCellFlash.fill (0.0f);

        const auto to = rig.cellCentre (c.target.first, c.target.second);
        rig.press (rig.cellCentre (0, 0), c.pressModifiers);
        ASSERT_TRUE (rig.editor->cellDragActive) << c.name;
        rig.drag (to, c.pressModifiers);
        EXPECT_EQ (rig.editor->cellDragTarget, c.target) << c.name;
        rig.release (to, c.releaseModifiers);

        EXPECT_EQ (describeSlot (rig.processor, 0), c.after) << c.name;
        EXPECT_EQ (rig.undoSteps (0), steps + 1) << c.name;
        EXPECT_EQ (rig.flash (c.target.first, c.target.second), 1.0f) << c.name;
        EXPECT_FALSE (rig.editor->cellDragActive);
        EXPECT_EQ (rig.editor->cellDragSource, std::make_pair (-1, -1));
        EXPECT_TRUE (rig.editor->matrixUndoButton.isEnabled());
    }
}

// A drop that cannot apply changes neither the slot nor its undo history, even with Ctrl held, and
// it still ends the drag.
TEST (EditorMouse, DropsThatCannotApplyEditNothing)
{
    struct Case
    {
        const char* name;
        std::function<juce::Point<float> (EditorRig&)> releaseAt;
        std::function<void (EditorRig&)> duringDrag;
    };

    // Cases: dropping back on the source cell, above the grid at y = 2, in a gap, after the slot
    // switched to automatic mid-drag, and after the source cell was cleared mid-drag.
    const Case cases[] {
        { "on its own cell", [] (EditorRig& rig) { return rig.cellCentre (0, 0); }, {} },
        { "off the grid", [] (EditorRig& rig) { return juce::Point<float> (rig.boundaryX (3), 2.0f); }, {} },
        { "in a gap", [] (EditorRig& rig) { return juce::Point<float> (rig.boundaryX (3) - rig.layout().gap / 2.0f, rig.cellCentre (3, 0).y); }, {} },
        { "after a switch to automatic mode", [] (EditorRig& rig) { return rig.cellCentre (6, 3); },
          [] (EditorRig& rig) { rig.processor.toggleMatrixMappingMode (0); } },
        { "after the source emptied", [] (EditorRig& rig) { return rig.cellCentre (6, 3); },
          [] (EditorRig& rig) { rig.processor.clearMatrixCell (0, 0, 0); } },
    };

    for (const auto& c : cases)
    {
        EditorRig rig;
        loadTwoCells (rig.processor, Mode::manual);

        rig.press (rig.cellCentre (0, 0));
        rig.drag (rig.cellCentre (4, 4));
        if (c.duringDrag)
            c.duringDrag (rig);

        const auto before = describeSlot (rig.processor, 0);
        const auto steps = rig.undoSteps (0);
        // Ctrl at the release would turn a valid drop into a copy, so these cases show that even a
        // copy is refused.
        rig.release (c.releaseAt (rig), ctrl);

        EXPECT_EQ (describeSlot (rig.processor, 0), before) << c.name;
        EXPECT_EQ (rig.undoSteps (0), steps) << c.name;
        EXPECT_FALSE (rig.editor->cellDragActive) << c.name;
    }
}

// Open panels and overlays take presses ahead of the matrix: the info panel, the UI-scale chooser,
// the browser and the LINK list each consume the Alt press that would otherwise clear the slot.
TEST (EditorMouse, PanelsAndOverlaysSwallowPressesInOrder)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    voicetest::loadColumns (rig.processor, 0, { 0 });
    const auto loaded = describeSlot (rig.processor, 0);
    const auto cell = rig.cellCentre (0, 0);

    // The information panel closes at once on any press, which does nothing else.
    editor.infoPanelOpen = true;
    editor.infoPanelAlpha = 1.0f;
    // Hides the menu first, so the check below shows that closing the info panel brings the menu
    // back.
    editor.setMatrixMenuVisible (false);
    rig.click (cell, alt);
    EXPECT_FALSE (editor.infoPanelOpen);
    EXPECT_EQ (editor.infoPanelAlpha, 0.0f);
    EXPECT_TRUE (editor.autoTrimButton.isVisible());
    EXPECT_EQ (describeSlot (rig.processor, 0), loaded);

    // The logo opens it (when the logo decoded) and hides the menu while it shows.
    if (editor.logoDrawable != nullptr)
    {
        // The logo's 156 × 46 area, scaled the same way as the rest of the layout.
        rig.click (EditorRig::centreOf (editor.scaledRect ({ editor.logoPosition.x, editor.logoPosition.y, 156, 46 })));
        EXPECT_TRUE (editor.infoPanelOpen);
        EXPECT_FALSE (editor.autoTrimButton.isVisible());
        rig.click (EditorRig::centreOf (editor.scaledRect ({ editor.logoPosition.x, editor.logoPosition.y, 156, 46 })));
        EXPECT_FALSE (editor.infoPanelOpen);
    }

    // The UI-scale chooser swallows everything.
    editor.uiScaleOverlayOpen = true;
    rig.click (cell, alt);
    EXPECT_EQ (describeSlot (rig.processor, 0), loaded);
    editor.uiScaleOverlayOpen = false;

    // The browser ignores presses on itself and closes on others, which do nothing else.
    editor.sampleBrowserOpen = true;
    editor.binDropHighlight = true;
    editor.favoriteHoverActive = true;
    // Puts the browser at the origin, so the press at (5, 5) lands on it and leaves it open.
    editor.browserPanelBounds = { 0, 0, 10, 10 };
    rig.click ({ 5.0f, 5.0f });
    EXPECT_TRUE (editor.sampleBrowserOpen);
    rig.click (cell, alt);
    EXPECT_FALSE (editor.sampleBrowserOpen);
    EXPECT_FALSE (editor.binDropHighlight);
    EXPECT_FALSE (editor.favoriteHoverActive);
    EXPECT_EQ (describeSlot (rig.processor, 0), loaded);

    // The LINK list closes on a press elsewhere, which does nothing else.
    editor.instanceLinkOverlayOpen = true;
    editor.instanceLinkList->setVisible (true);
    rig.click (cell, alt);
    EXPECT_FALSE (editor.instanceLinkOverlayOpen);
    EXPECT_FALSE (editor.instanceLinkList->isVisible());
    EXPECT_EQ (describeSlot (rig.processor, 0), loaded);

    // With nothing open the same press clears.
    rig.click (cell, alt);
    EXPECT_EQ (describeSlot (rig.processor, 0), juce::String());
}
