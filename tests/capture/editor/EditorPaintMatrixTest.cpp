/*
 * Checks the editor's matrix painting against its rules: cell geometry and its agreement with the
 * mouse hit test at each scale preset, the cell colour ramp, peak texts and cell fills, the
 * capture target and armed frame, out-of-range cells, preview flashes with their cached glow
 * masks, and the stepper panels. Each test builds a PaintRig, writes processor or editor fields
 * directly, paints into a recording, and then counts fills or finds texts by colour and bounds.
 * Where a test changes the processor's armed state, it calls updateControlState before painting so
 * that the editor's readiness follows.
 */
#include "EditorPaintTestSupport.h"
#include "EditorTestSupport.h"
#include "FakeEditorEnvironment.h"

using namespace capturepainttest;

namespace
{
    // Its right edge (161 + 529 = 690) and bottom (76 + 191 = 267) are the last cell's
    // bottom-right corner, as checked in the geometry test below.
    const juce::Rectangle<float> matrixArea { 161.0f, 76.0f, 529.0f, 191.0f };

    // A processor ready to capture on slot 0: floors learned, listening, the statistics read by the editor.
    void makeReady (PaintRig& rig)
    {
        rig.processor.slotNoiseFloorLearned[0].store (true);
        capturetest::arm (rig.processor);
        rig.editor->updateControlState();
        // A failed ASSERT here returns only from this helper, not from the calling test, so the
        // test goes on and later expectations report the failure again.
        ASSERT_TRUE (rig.editor->captureReady);
    }

    // "X toward Y by t" as JUCE blends.
    juce::Colour toward (juce::Colour from, juce::Colour to, float t) { return from.interpolatedWith (to, t); }
}

TEST (CaptureEditorMatrixPaint, CellGeometryIsSharedWithTheHitTest)
{
    PaintRig rig;
    auto& editor = *rig.editor;

    // The 12 columns fill the matrix width: 12 × 40.437 + 11 × 3.977 ≈ 529. The 5 rows use the
    // same gap: 5 × 35.018 + 4 × 3.977 ≈ 191.
    const auto first = editor.getCellBounds (editor.matrixBounds, 0, 0);
    EXPECT_NEAR (first.getWidth(), 40.437f, 0.001f);
    EXPECT_NEAR (first.getHeight(), 35.018f, 0.001f);
    EXPECT_NEAR (editor.getCellBounds (editor.matrixBounds, 1, 0).getX() - first.getRight(), 3.977f, 0.001f);
    const auto last = editor.getCellBounds (editor.matrixBounds, 11, 4);
    EXPECT_NEAR (last.getRight(), 690.0f, 0.001f);
    EXPECT_NEAR (last.getBottom(), 267.0f, 0.001f);

    // At every scale, a mouse position on a cell's edges hits the cell whose rectangle holds its logical point.
    for (const auto preset : { 0, 1, 2 })
    {
        PaintRig scaled (preset);
        auto& e = *scaled.editor;
        const auto s = Editor::scaleForPreset (preset);
        int mismatches = 0, hits = 0;

        for (int row = 0; row < 5; ++row)
        {
            for (int column = 0; column < 12; ++column)
            {
                const auto cell = e.getCellBounds (e.matrixBounds, column, row);

                // The last two points lie 0.01 outside the top-left corner and 0.01 inside the
                // bottom-right corner, so the hit test is probed on both sides of the edges.
                for (auto corner : { cell.getTopLeft(), cell.getTopRight(), cell.getBottomLeft(), cell.getBottomRight(),
                                     cell.getTopLeft() - juce::Point<float> (0.01f, 0.01f), cell.getBottomRight() - juce::Point<float> (0.01f, 0.01f) })
                {
                    // Scaling by s gives the physical mouse position at that preset, and toLogical
                    // maps it back, so rounding in either step can move the point off the exact
                    // edge.
                    const auto logical = e.toLogical (corner * s);
                    int c = -1, r = -1;
                    const auto hit = e.hitTestCell (logical, c, r);
                    int expectedColumn = -1, expectedRow = -1;

                    // The expected cell is found by brute force with Rectangle::contains, which
                    // includes the left and top edges and excludes the right and bottom ones. The
                    // break leaves only the inner loop, and the outer condition on expectedColumn
                    // ends the outer one.
                    for (int rr = 0; rr < 5 && expectedColumn < 0; ++rr)
                        for (int cc = 0; cc < 12; ++cc)
                            if (e.getCellBounds (e.matrixBounds, cc, rr).contains (logical))
                            {
                                expectedColumn = cc;
                                expectedRow = rr;
                                break;
                            }

                    hits += hit ? 1 : 0;
                    mismatches += (hit != (expectedColumn >= 0) || c != expectedColumn || r != expectedRow) ? 1 : 0;
                }

                // The top-left corner itself belongs to the cell.
                int c = -1, r = -1;
                EXPECT_TRUE (e.hitTestCell (cell.getTopLeft(), c, r));
                EXPECT_EQ (c, column);
                EXPECT_EQ (r, row);
                // A point on the right edge is outside the cell by the same rule, so it either
                // misses (it falls in the gap) or hits another column.
                EXPECT_FALSE (e.hitTestCell ({ cell.getRight(), cell.getCentreY() }, c, r) && c == column);
            }
        }

        EXPECT_EQ (mismatches, 0) << s;
        // This guards against a layout where neither the hit test nor contains finds any cell,
        // which would give zero mismatches.
        EXPECT_GE (hits, 60) << s;
    }
}

TEST (CaptureEditorMatrixPaint, CellColourRule)
{
    PaintRig rig;
    const auto& editor = *rig.editor;
    const juce::Colour base (0xffa87102);
    const auto light = toward (base, juce::Colours::white, 0.34f);
    const auto dark = toward (base, juce::Colours::black, 0.18f);

    // The third argument is the position along the column ramp: column 1 of 12 is 1/11, and column
    // 3 of 4 is 1. At 0 dB, position 0 gives the light end and position 1 the dark end. Levels are
    // clamped to the range -68 to 0 dB.
    EXPECT_EQ (editor.matrixCellColour (1, 0.0f, 0.0f), light);
    EXPECT_EQ (editor.matrixCellColour (1, 0.0f, 1.0f), dark);
    EXPECT_EQ (editor.matrixCellColour (1, 3.0f, 1.0f), dark) << "no brightening above 0 dB";
    EXPECT_EQ (editor.matrixCellColour (1, -68.0f, 0.0f), toward (light, juce::Colours::black, 0.62f));
    EXPECT_EQ (editor.matrixCellColour (1, -200.0f, 0.0f), toward (light, juce::Colours::black, 0.62f));
    // Slots 9 and 4 share one colour.
    EXPECT_EQ (editor.matrixCellColour (9, 0.0f, 0.0f), editor.matrixCellColour (4, 0.0f, 0.0f));
}

TEST (CaptureEditorMatrixPaint, PeakTextsAndCellFills)
{
    PaintRig rig;
    // With peaks of 1.2 and 0.5, 20·log10 gives +1.58 and -6.02, printed as "+1.6" and "-6.0".
    capturetest::addTake (rig.processor, 1.2f, 0.3f, 0);
    capturetest::addTake (rig.processor, 0.5f, 0.1f, 1);
    const auto recording = rig.paint();
    // 0.23 × 35.018 ≈ 8.05, which lies inside the clamp, so the font follows the cell height.
    const auto textFont = boldFont (juce::jlimit (7.3f, 44.0f, 0.23f * 35.018f));

    // Above full scale red, below it cream, at 0.86 of the slot's activity.
    const auto red = recording->findText ("+1.6", textFont, at (juce::Colour (0xffff4f4f), 0.86f));
    const auto cream = recording->findText ("-6.0", textFont, at (juce::Colour (0xfff1ead7), 0.86f));
    ASSERT_EQ (red.size(), 1u);
    ASSERT_EQ (cream.size(), 1u);
    EXPECT_TRUE (matrixArea.contains (red[0]));
    EXPECT_TRUE (matrixArea.contains (cream[0]));
    EXPECT_EQ (recording->findText ("-60.0", textFont).size(), 0u) << "no text in empty cells";

    // A filled cell's fill mixes 0.74 toward black, an empty one 0.83; both at the active slot's full alpha.
    const auto cell = rig.editor->getCellBounds (rig.editor->matrixBounds, 0, 0);
    const auto colour = rig.editor->matrixCellColour (0, 0.0f, 0.0f);
    EXPECT_EQ (rig.countFills (*recording, toward (colour, juce::Colours::black, 0.74f), cell), 1);
    const auto emptyCell = rig.editor->getCellBounds (rig.editor->matrixBounds, 0, 2);
    EXPECT_EQ (rig.countFills (*recording, toward (colour, juce::Colours::black, 0.83f), emptyCell), 1);

    // The output gain lowers the printed peaks.
    rig.processor.captureSlots[0].outputGainDb.store (-6.0f);
    // The -6.0 dB peak plus the -6 dB gain gives "-12.0".
    EXPECT_EQ (rig.paint()->findText ("-12.0", textFont).size(), 1u);
}

TEST (CaptureEditorMatrixPaint, NarrowMatrixTargetAndArmedFrame)
{
    FakeEditorEnvironment environment;
    environment.nowMs = 1.5 * juce::MathConstants<double>::pi / 0.0065;   // sin = -1: the pulse at 0
    PaintRig rig;
    // With 4 columns and 5 rows, 20 of the 60 cells are in range.
    rig.processor.setMatrixDimensions (4, 5);

    for (int i = 0; i < 15; ++i)
        capturetest::addTake (rig.processor, 0.1f + 0.01f * (float) i, 0.05f, i);

    makeReady (rig);
    // The fifteen takes fill indices 0 to 14. Index 15 counted down each column of five rows is
    // column 3, row 0 (3 × 5 + 0).
    EXPECT_EQ (rig.editor->nextCaptureColumn, 3);
    EXPECT_EQ (rig.editor->nextCaptureRow, 0);
    const auto recording = rig.paint();

    // Columns 4..11 are out of range.
    int outFills = 0;
    for (int row = 0; row < 5; ++row)
        for (int column = 4; column < 12; ++column)
            outFills += rig.countFills (*recording, juce::Colour (0xff090b0f), rig.editor->getCellBounds (rig.editor->matrixBounds, column, row));
    // Columns 4 to 11 across 5 rows give 8 × 5 = 40 out-of-range fills.
    EXPECT_EQ (outFills, 40);

    // The target's colour sits at position 1 of the ramp (column 3 of 4), pulse 0: unit 1.925, outline at 0xfa.
    const auto target = rig.editor->getCellBounds (rig.editor->matrixBounds, 3, 0);
    const auto unit = 35.018f * 0.055f;
    const auto glowColour = toward (rig.editor->matrixCellColour (0, 0.0f, 1.0f), juce::Colours::white, 0.46f);
    // With unit = 35.018 × 0.055 ≈ 1.926, the outline is inset by about 0.674 on each side.
    const auto outline = target.reduced (0.35f * unit);
    EXPECT_EQ (recording->countFills ([&] (const auto& op)
    {
        return op.kind == Kind::rectangleList && op.colour == glowColour.withAlpha ((juce::uint8) 0xfa)
            && nearlySame (op.bounds, outline, 0.02f);
    }), 1);

    // The white corner brackets and the red frame around the matrix.
    EXPECT_EQ (recording->countFills ([] (const auto& op) { return op.colour == at (juce::Colours::white, 0.5f); }), 1);
    // The frame is the matrix area grown by 2 on each side: 159, 74, 533 × 195.
    EXPECT_EQ (recording->countFills ([] (const auto& op)
    {
        return op.kind == Kind::rectangleList && op.colour == juce::Colour (0xe68f2f2f)
            && nearlySame (op.bounds, { 159.0f, 74.0f, 533.0f, 195.0f });
    }), 1);

    // Not listening: no target and no frame.
    rig.processor.captureArmed.store (false);
    // Without this call the editor would keep its armed readiness and still draw the target and
    // frame.
    rig.editor->updateControlState();
    const auto idle = rig.paint();
    EXPECT_EQ (idle->countFills ([] (const auto& op) { return op.colour == juce::Colour (0xe68f2f2f); }), 0);
    EXPECT_EQ (idle->countFills ([&] (const auto& op) { return op.colour == glowColour.withAlpha ((juce::uint8) 0xfa); }), 0);
}

TEST (CaptureEditorMatrixPaint, WithoutAnyInputOnlyTheEmptyLattice)
{
    PaintRig rig;
    // Slot 0 gets no input (-1). Arming and a full flash on cell 0 must then still add no frame,
    // text or flash.
    rig.processor.setCaptureSlotInput (0, -1, false);
    rig.processor.setMatrixDimensions (6, 3);
    rig.processor.captureArmed.store (true);
    rig.editor->cellFlash[0] = 1.0f;
    const auto recording = rig.paint();

    int inRange = 0, outOfRange = 0;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 12; ++column)
        {
            const auto cell = rig.editor->getCellBounds (rig.editor->matrixBounds, column, row);
            inRange += rig.countFills (*recording, juce::Colour (0xff08090b), cell);
            outOfRange += rig.countFills (*recording, juce::Colour (0x5708090b), cell);
        }

    // A 6 × 3 matrix gives 18 in-range cells, and the other 42 of the 60 get the faint fill.
    EXPECT_EQ (inRange, 18);
    EXPECT_EQ (outOfRange, 42);
    // One fill per in-range cell.
    EXPECT_EQ (recording->countFills ([] (const auto& op) { return op.colour == juce::Colour (0x6b2b2d31); }), 18);
    EXPECT_EQ (recording->countFills ([] (const auto& op) { return op.colour == juce::Colour (0xe68f2f2f); }), 0);
    EXPECT_EQ (recording->countFills ([] (const auto& op)
    {
        return op.kind == Kind::glyph && matrixArea.contains (op.bounds);
    }), 0);
}

TEST (CaptureEditorMatrixPaint, PreviewFlashOnlyOnFilledCells)
{
    PaintRig rig;
    capturetest::addTake (rig.processor, 0.5f, 0.1f, 0);
    rig.editor->cellFlash[0] = 0.5f;    // (0, 0) holds the take
    rig.editor->cellFlash[1] = 1.0f;    // (1, 0) is empty
    const auto recording = rig.paint();

    const auto flashColour = toward (rig.editor->matrixCellColour (0, 0.0f, 0.0f), juce::Colours::white, 0.35f);
    const auto cell = rig.editor->getCellBounds (rig.editor->matrixBounds, 0, 0);
    // The inset is 0.035 × 35.018 ≈ 1.23, and the flash alpha is 0.35 × cellFlash, 0.175 here.
    const auto edge = 0.035f * cell.getHeight();
    EXPECT_EQ (rig.countFills (*recording, at (flashColour, 0.35f * 0.5f), cell.reduced (edge)), 1);

    // Cell (1, 0) is column 1 of 12, so its ramp position is 1/11. Its full flash must draw
    // nothing because the cell holds no take.
    const auto emptyFlash = toward (rig.editor->matrixCellColour (0, 0.0f, 1.0f / 11.0f), juce::Colours::white, 0.35f);
    EXPECT_EQ (recording->countFills ([&] (const auto& op) { return op.colour == at (emptyFlash, 0.35f); }), 0);
}

TEST (CaptureEditorMatrixPaint, AFadingFlashKeepsItsCellsBlur)
{
    PaintRig rig;
    capturetest::addTake (rig.processor, 0.5f, 0.1f, 0);
    rig.editor->cellFlash[0] = 1.0f;
    rig.paint();
    const auto mask = rig.editor->cellFlashGlows[0].getImage();
    ASSERT_TRUE (mask.isValid());
    // No flash on cell 1 means no glow mask is built for it.
    EXPECT_FALSE (rig.editor->cellFlashGlows[1].getImage().isValid());

    // Only the flash amount changes, so the same mask storage must be reused rather than blurred
    // again.
    rig.editor->cellFlash[0] = 0.3f;
    rig.paint();
    EXPECT_EQ (editortest::pixelStorage (rig.editor->cellFlashGlows[0].getImage()), editortest::pixelStorage (mask));
}

TEST (CaptureEditorMatrixPaint, StepperPanels)
{
    const auto layout = Editor::getStepperLayout ({ 7, 154, 68, 35 });
    // The scale is 35 / 33 for a height of 35. The title starts 6 below the top (160), the minus
    // box at 7 + 2, the plus box at 75 - 2 - 19 = 54, and the value fills the 26 between them (28
    // to 54).
    EXPECT_NEAR (layout.scale, 1.0606f, 0.0001f);
    EXPECT_EQ (layout.title, juce::Rectangle<int> (7, 160, 68, 8));
    EXPECT_EQ (layout.minus, juce::Rectangle<int> (9, 156, 19, 31));
    EXPECT_EQ (layout.plus, juce::Rectangle<int> (54, 156, 19, 31));
    EXPECT_EQ (layout.value, juce::Rectangle<int> (28, 169, 26, 17));

    PaintRig rig;
    // Only the retrigger panel is hovered, so a single blue wash is expected below.
    rig.editor->retriggerStepperHovered = true;
    const auto recording = rig.paint();
    const auto s = 35.0f / 33.0f;

    for (auto [title, value, area] : { std::make_tuple ("VELOCITY", "12", juce::Rectangle<float> (7, 193, 68, 35)),
                                       std::make_tuple ("ROUND-ROBIN", "5", juce::Rectangle<float> (7, 232, 68, 35)),
                                       std::make_tuple ("RETRIGGER", "70", juce::Rectangle<float> (7, 154, 68, 35)) })
    {
        SCOPED_TRACE (title);
        // The title and value fonts are the base sizes 6 and 11.5 scaled by the same 35/33 as the
        // layout.
        const auto titles = recording->findText (title, makeEditorFont (6.0f * s), juce::Colour (0xeb86c1d9));
        ASSERT_EQ (titles.size(), 1u);
        EXPECT_TRUE (area.contains (titles[0].getCentre()));
        const auto values = recording->findText (value, makeEditorFont (11.5f * s), juce::Colour (0xff86c1d9));
        ASSERT_EQ (values.size(), 1u);
        EXPECT_TRUE (area.contains (values[0].getCentre()));
    }

    // Only the hovered panel gets the blue wash.
    EXPECT_EQ (recording->countFills ([] (const auto& op) { return op.colour == at (controlBlue, 0.13f); }), 1);
}
