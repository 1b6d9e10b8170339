/*
 * Paints the editor through RecordingGraphics, which logs each fill with its kind, colour, bounds
 * and layer opacity while drawing into an image, and checks both the log and the pixels. Expected
 * colours are built exactly from the base colours with at() and interpolation, so a fill is found
 * by exact colour plus bounds; a small difference in the editor's colour math makes the match
 * fail. PaintRig builds a processor and editor at a UI scale preset, publishes manual matrices,
 * sets the velocity curve and paints; cell() rebuilds cell rectangles from computeMatrixLayout, so
 * expected positions follow the layout at any scale.
 */
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "MatrixTestSupport.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "RecordingGraphics.h"

#include <cmath>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using editortest::RecordingGraphics;
using Kind = RecordingGraphics::Kind;

namespace
{
    // Base colours that expected fills are derived from.
    const juce::Colour gold (0xffd5bf7a);
    const juce::Colour darkRed (0xff8f2f2f);
    const juce::Colour missingRed (0xffe05b45);
    const juce::Colour ivory (0xfff6f1e2);
    const juce::Colour dimmingBlack (0xff05070a);

    // The drawing rule "X at f": the alpha byte becomes min(255, round-half-even(f x A)).
    juce::Colour at (juce::Colour colour, float factor)
    {
        // nearbyint in the default rounding mode rounds halves to even: 0.5 × 255 = 127.5 gives
        // 128 and 0.85 × 255 = 216.75 gives 217; the cap matters only for factors above 1.
        const auto alpha = (int) std::nearbyint (factor * (float) colour.getAlpha());
        return colour.withAlpha ((juce::uint8) std::min (255, alpha));
    }

    struct PaintRig
    {
        // The scale preset is read from a shared static while the editor is built, so it is set
        // just before construction and reset to 0 so later rigs start at preset 0.
        explicit PaintRig (int preset = 0)
        {
            Processor::getSharedUiScalePresetIndex().store (preset);
            editor = std::make_unique<Editor> (processor);
            Processor::getSharedUiScalePresetIndex().store (0);
        }

        // Publishes a slot's manual matrix with a cell at each (column, row); `change` adjusts a cell.
        void load (int slot, std::initializer_list<std::pair<int, int>> cells,
                   const std::function<void (int column, int row, Processor::MatrixCell&)>& change = {})
        {
            // Each listed cell gets a path unique to slot, column and row, such as "s0c5r2";
            // change runs after makeCell and may replace the whole cell.
            Processor::MatrixState state;

            for (auto [column, row] : cells)
            {
                auto& cell = state.at (column, row);
                cell = matrixtest::makeCell (matrixtest::samplePath ("s" + juce::String (slot) + "c" + juce::String (column) + "r" + juce::String (row)));

                if (change)
                    change (column, row, cell);
            }

            processor.commitMatrixState (slot, Processor::MatrixMappingMode::manual, state);
        }

        void setCurve (float plain)
        {
            // setValueNotifyingHost takes a normalized value, so the plain curve value is
            // converted first.
            auto* parameter = processor.parameters.getParameter ("velocityCurve");
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        }

        // paint() alone (no children) into a fresh image, with every fill recorded.
        std::unique_ptr<RecordingGraphics> paint()
        {
            // A fresh cleared image on each call keeps earlier paints out of the pixels; only the
            // editor's own paint runs, not its children.
            image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            auto recording = std::make_unique<RecordingGraphics> (image);
            juce::Graphics g (*recording);
            editor->paint (g);
            return recording;
        }

        juce::Rectangle<float> cell (int column, int row) const
        {
            // x = originX + gap + column × (cellWidth + gap), and likewise for y with rows, the
            // same arithmetic the editor's layout uses.
            const auto layout = Editor::computeMatrixLayout (editor->matrixBounds, editor->getUiScale());
            return { layout.originX + layout.gap + (float) column * (layout.cellWidth + layout.gap),
                     layout.originY + layout.gap + (float) row * (layout.cellHeight + layout.gap), layout.cellWidth, layout.cellHeight };
        }

        Processor processor;
        std::unique_ptr<Editor> editor;
        juce::Image image;
    };

    // Bounds match when each edge and size differ by at most the tolerance, 0.01 px by default.
    bool nearlySame (juce::Rectangle<float> a, juce::Rectangle<float> b, float tolerance = 0.01f)
    {
        return std::abs (a.getX() - b.getX()) <= tolerance && std::abs (a.getY() - b.getY()) <= tolerance
            && std::abs (a.getWidth() - b.getWidth()) <= tolerance && std::abs (a.getHeight() - b.getHeight()) <= tolerance;
    }

    // The outline (four-rectangle list) of exactly `bounds` in `colour`.
    int countOutlines (const RecordingGraphics& recording, juce::Colour colour, juce::Rectangle<float> bounds)
    {
        return recording.countFills ([&] (const auto& op)
        {
            return op.kind == Kind::rectangleList && op.colour == colour && nearlySame (op.bounds, bounds);
        });
    }

    // Counts fills of any kind in exactly this colour.
    int countOfColour (const RecordingGraphics& recording, juce::Colour colour)
    {
        return recording.countFills ([colour] (const auto& op) { return op.colour == colour; });
    }

    int countGlyphs (const RecordingGraphics& recording, juce::Colour colour)
    {
        return recording.countFills ([colour] (const auto& op) { return op.kind == Kind::glyph && op.colour == colour; });
    }

    juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }
}

TEST (MatrixPaint, SlotColourTables)
{
    PaintRig rig;
    const juce::uint32 active[] { 0xffe75959, 0xfff0dd8a, 0xff91ee85, 0xffdc88eb };
    const juce::uint32 inactive[] { 0xff5a2424, 0xff3f3a24, 0xff294126, 0xff3d2641 };

    for (int slot = 0; slot < 4; ++slot)
    {
        // The same tables the slot buttons use in the menu tests.
        EXPECT_EQ (rig.editor->getMatrixSlotColour (slot, true), juce::Colour (active[slot])) << slot;
        EXPECT_EQ (rig.editor->getMatrixSlotColour (slot, false), juce::Colour (inactive[slot])) << slot;
    }
}

TEST (MatrixPaint, VelocityCurveShape)
{
    // 0.96875 is 1 − 0.5^5 and 0.03125 is 0.5^5; the curve-0.5 case expects 1 − 0.5^3.
    EXPECT_FLOAT_EQ (Editor::shapeVelocityCurve (0.5f, 1.0f), 0.96875f);
    EXPECT_FLOAT_EQ (Editor::shapeVelocityCurve (0.5f, -1.0f), 0.03125f);
    EXPECT_FLOAT_EQ (Editor::shapeVelocityCurve (0.3f, 0.0f), 0.3f);
    EXPECT_FLOAT_EQ (Editor::shapeVelocityCurve (0.3f, 0.00005f), 0.3f);   // below the straight-line threshold
    EXPECT_FLOAT_EQ (Editor::shapeVelocityCurve (0.5f, 0.5f), 1.0f - std::pow (0.5f, 3.0f));
    EXPECT_FLOAT_EQ (Editor::shapeVelocityCurve (2.0f, -1.0f), 1.0f);      // t limited to 1
    EXPECT_FLOAT_EQ (Editor::shapeVelocityCurve (0.5f, 7.0f), 0.96875f);   // curve limited to 1
    // A NaN curve returns t unchanged, like a straight line.
    EXPECT_FLOAT_EQ (Editor::shapeVelocityCurve (0.4f, std::nanf ("")), 0.4f);
}

// Cells step from gold to dark red across the loaded columns, bent by the curve; the colour shows in the border.
TEST (MatrixPaint, CellColourFollowsTheColumnRankThroughTheCurve)
{
    const struct
    {
        float curve;
        // middleShape is the shaped value expected at t = 0.5 for that curve.
        float middleShape;
    } cases[] { { 1.0f, 0.96875f }, { -1.0f, 0.03125f }, { 0.0f, 0.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.curve);
        PaintRig rig;
        // Loaded columns 1, 5 and 10 rank 0, 1 and 2; rows do not matter, so both cells in column
        // 5 share a colour.
        rig.load (0, { { 1, 0 }, { 5, 2 }, { 5, 4 }, { 10, 1 } });   // three loaded columns: t = 0, 0.5, 1
        rig.setCurve (c.curve);
        const auto recording = rig.paint();

        // Setting DUMP_OPS prints every recorded fill for debugging; the checks are unaffected.
        if (std::getenv ("DUMP_OPS"))
            for (const auto& op : recording->operations)
                std::cout << (int) op.kind << " " << op.colour.toDisplayString (true) << " " << op.bounds.toString() << "\n";
        // Shape 0 is pure gold and 1 pure dark red, so the outer columns keep their colours
        // whatever the curve.
        const auto border = [&] (float shape) { return at (gold.interpolatedWith (darkRed, shape), 0.85f); };
        EXPECT_EQ (countOutlines (*recording, border (0.0f), rig.cell (1, 0)), 1);
        EXPECT_EQ (countOutlines (*recording, border (c.middleShape), rig.cell (5, 2)), 1);
        EXPECT_EQ (countOutlines (*recording, border (c.middleShape), rig.cell (5, 4)), 1);
        EXPECT_EQ (countOutlines (*recording, border (1.0f), rig.cell (10, 1)), 1);
    }
}

TEST (MatrixPaint, OneLoadedColumnIsGoldInEveryCell)
{
    PaintRig rig;
    // One loaded column has t = 0, so even the strongest curve leaves every cell gold.
    rig.load (0, { { 4, 0 }, { 4, 1 }, { 4, 2 }, { 4, 3 }, { 4, 4 } });
    rig.setCurve (1.0f);
    const auto recording = rig.paint();

    for (int row = 0; row < 5; ++row)
    {
        EXPECT_EQ (countOutlines (*recording, at (gold, 0.85f), rig.cell (4, row)), 1) << row;
        // Glow at 0.6 and body at 0.28 of full strength.
        EXPECT_EQ (recording->fillsIn (at (gold, 0.6f), rig.cell (4, row).expanded (5.0f)).size(), 1u);
        EXPECT_EQ (recording->fillsIn (at (gold, 0.28f), rig.cell (4, row)).size(), 1u);
    }
}

TEST (MatrixPaint, EmptyCellsAreDarkWithCrispBorders)
{
    const struct
    {
        int preset;
        int x, y, line;
    } cases[] { { 0, 8, 76, 1 }, { 1, 12, 114, 2 }, { 2, 16, 152, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        PaintRig rig (c.preset);
        rig.paint();
        const auto& image = rig.image;
        // The sample points lie a few line widths inside the cell, clear of the corners.
        const auto middleY = c.y + 4 * c.line;
        const auto middleX = c.x + 6 * c.line;

        // Whole pixels of border on the left and top edges, then the fill.
        for (int i = 0; i < c.line; ++i)
        {
            EXPECT_EQ (pixel (image, c.x + i, middleY), juce::Colour (0xff1e222a)) << "left " << i;
            EXPECT_EQ (pixel (image, middleX, c.y + i), juce::Colour (0xff1e222a)) << "top " << i;
        }

        // The first pixel past the border is the empty fill.
        EXPECT_EQ (pixel (image, c.x + c.line, middleY), juce::Colour (0xff06080c));
        EXPECT_EQ (pixel (image, middleX, c.y + c.line), juce::Colour (0xff06080c));
    }

    // A muted slot draws the empty borders fainter.
    PaintRig muted;
    muted.processor.toggleSlotMuted (0);
    const auto recording = muted.paint();
    // Muted, the empty border keeps its RGB with a lower alpha, and no full-alpha empty border is
    // drawn anywhere.
    EXPECT_EQ (countOutlines (*recording, juce::Colour (0x7a1e222a), muted.cell (0, 0)), 1);
    EXPECT_EQ (countOfColour (*recording, juce::Colour (0xff1e222a)), 0);
}

TEST (MatrixPaint, MissingCellsShowACrossAndAQuestionMark)
{
    for (const bool muted : { false, true })
    {
        SCOPED_TRACE (muted ? "muted" : "playing");
        PaintRig rig (2);
        // Column 2 is a missing file and column 3 a file with no decoded layer; both must draw as
        // missing, column 6 stays loaded.
        rig.load (0, { { 2, 1 }, { 3, 1 }, { 6, 0 } }, [] (int column, int, Processor::MatrixCell& cell)
        {
            if (column == 2)
                cell = matrixtest::makeMissingCell ("/gone/snare.wav");
            if (column == 3)
                cell.layer = nullptr;   // a file without a decoded sample counts as missing too
        });

        if (muted)
            rig.processor.toggleSlotMuted (0);

        const auto recording = rig.paint();
        // The marks use ivory with a lower alpha when the slot is muted.
        const auto mark = juce::Colour (muted ? 0x6bf6f1e2 : 0xebf6f1e2);

        for (const int column : { 2, 3 })
        {
            const auto cell = rig.cell (column, 1);
            const auto inner = cell.reduced (4.0f);   // inset max(k, 4) at 200 %
            // Two cross lines, each a path spanning nearly the inner width.
            const auto lines = recording->countFills ([&] (const auto& op)
            {
                return op.kind == Kind::path && op.colour == mark && inner.expanded (1.1f).contains (op.bounds)
                    && op.bounds.getWidth() > inner.getWidth() - 0.1f;
            });
            EXPECT_EQ (lines, 2) << column;

            // One glyph centred inside the cell.
            const auto glyphs = recording->countFills ([&] (const auto& op)
            {
                return op.kind == Kind::glyph && op.colour == mark && cell.contains (op.bounds.getCentre());
            });
            EXPECT_EQ (glyphs, 1) << column;

            // The missing colour shows in the border.
            const auto strength = muted ? 0.34f : 1.0f;
            // Muted, 0.85 × max(0.34, 0.22) = 0.289 gives alpha round(0.289 × 255) = 74.
            EXPECT_EQ (countOutlines (*recording, at (missingRed, 0.85f * std::max (strength, 0.22f)), cell), 1) << column;
        }

        // The loaded cell has no marks.
        EXPECT_TRUE (recording->fillsIn (mark, rig.cell (6, 0)).empty());
    }
}

// Strength, glow, border and dimming by enabled, in range and muted. Columns 0..3 are loaded and the range
// (0.5, 1) keeps columns 2 and 3.
TEST (MatrixPaint, StrengthAndDimmingByState)
{
    struct Case
    {
        const char* name;
        int column;
        bool enabled, muted;
        float strength, glow, dimming;   // glow: of the strength; dimming 0: none
    };

    // Muting multiplies the strength by 0.34: out of range 0.28 becomes 0.0952.
    const Case cases[] {
        { "enabled in range", 2, true, false, 1.0f, 0.6f, 0.0f },
        { "enabled out of range", 0, true, false, 0.28f, 0.6f, 0.62f },
        { "disabled in range", 3, false, false, 0.58f, 0.34f, 0.30f },
        { "disabled out of range", 1, false, false, 0.34f, 0.34f, 0.46f },
        { "muted in range", 2, true, true, 0.34f, 0.6f, 0.44f },
        { "muted out of range", 0, true, true, 0.28f * 0.34f, 0.6f, 0.60f },
        { "muted disabled in range", 3, false, true, 0.58f * 0.34f, 0.34f, 0.44f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PaintRig rig;
        rig.load (0, { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } }, [&c] (int column, int, Processor::MatrixCell& cell)
        {
            // Only the case's column can be disabled; the other three stay enabled.
            cell.enabled = column != c.column || c.enabled;
        });
        // Range start 0.5 over four loaded columns keeps columns 2 and 3, so the visible range is
        // 2 up to 4 exclusive.
        rig.processor.slotVelocityRangeStart[0].store (0.5f);

        if (c.muted)
            rig.processor.toggleSlotMuted (0);

        const auto recording = rig.paint();
        EXPECT_EQ (rig.editor->rangeVisibleStartColumn, 2);
        EXPECT_EQ (rig.editor->rangeVisibleEndColumn, 4);

        // Four loaded columns rank 0 to 3, so t = column / 3.
        const auto colour = gold.interpolatedWith (darkRed, (float) c.column / 3.0f);
        const auto cell = rig.cell (c.column, 0);
        // The floor keeps weak cells visible: strength 0.0952 is raised to 0.22, giving 0.85 ×
        // 0.22 = 0.187.
        EXPECT_EQ (countOutlines (*recording, at (colour, 0.85f * std::max (c.strength, 0.22f)), cell), 1);

        const auto glows = recording->countFills ([&] (const auto& op)
        {
            // The glow is a masked fill whose bounds contain the cell, at alpha glow × strength.
            return op.kind == Kind::maskedFill && op.colour == at (colour, c.glow * c.strength) && op.bounds.contains (cell);
        });
        EXPECT_EQ (glows, 1);

        // A disabled body is mixed 34 % of the way toward the empty-cell fill.
        const auto bodyColour = c.enabled ? colour : colour.interpolatedWith (juce::Colour (0xff06080c), 0.34f);
        EXPECT_EQ (recording->fillsIn (at (bodyColour, 0.28f * c.strength), cell).size(), 1u);

        const auto dims = recording->fillsIn (at (dimmingBlack, c.dimming), cell);
        EXPECT_EQ (dims.size(), c.dimming > 0.0f ? 1u : 0u);

        if (! dims.empty())
        {
            // Dimming covers the cell inset by 1 px.
            EXPECT_TRUE (nearlySame (dims.front().bounds, cell.reduced (1.0f)));
        }

        // Disabled cells: the inner outline and the slash in the lightened colour.
        const auto markColour = at (colour.interpolatedWith (ivory, 0.18f), c.column >= 2 ? 0.72f : 0.48f);
        const auto markInner = cell.reduced (2.0f);
        EXPECT_EQ (countOutlines (*recording, markColour, markInner), c.enabled ? 0 : 1);
        const auto slashes = recording->countFills ([&] (const auto& op)
        {
            return op.kind == Kind::path && op.colour == markColour && markInner.expanded (0.8f).contains (op.bounds);
        });
        EXPECT_EQ (slashes, c.enabled ? 0 : 1);
    }
}

TEST (MatrixPaint, HitFlashesOnlyInRangeOnAPlayingSlot)
{
    struct Case
    {
        const char* name;
        int column;
        bool muted;
        float flash;
        float drawnLevel;   // 0: no flash drawn
    };

    // Levels at 0.001 count as faded out, levels above 1 draw as 1, and NaN draws nothing.
    const Case cases[] {
        { "in range", 2, false, 0.5f, 0.5f },
        { "out of range", 0, false, 0.5f, 0.0f },
        { "muted", 2, true, 0.5f, 0.0f },
        { "faded out", 2, false, 0.001f, 0.0f },
        { "above 1", 2, false, 7.0f, 1.0f },
        { "NaN", 2, false, std::nanf (""), 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PaintRig rig;
        rig.load (0, { { 0, 1 }, { 2, 1 }, { 3, 1 } });
        rig.processor.slotVelocityRangeStart[0].store (0.5f);   // columns 2 and 3

        if (c.muted)
            rig.processor.toggleSlotMuted (0);

        // Row-major with 12 columns: index 12 + column is row 1.
        rig.editor->matrixCellFlash[(size_t) (12 + c.column)] = c.flash;
        const auto recording = rig.paint();

        // Loaded columns 0, 2 and 3 rank 0, 1 and 2, so t = rank / 2.
        const auto rank = c.column == 0 ? 0 : c.column - 1;   // loaded columns 0, 2, 3
        // The flash colour is the cell colour lightened 35 % toward white; its body is drawn at
        // 0.35 × level and its glow at 0.8 × level.
        const auto flashColour = gold.interpolatedWith (darkRed, (float) rank / 2.0f).interpolatedWith (juce::Colours::white, 0.35f);
        const auto cell = rig.cell (c.column, 1);
        const auto fills = recording->fillsIn (at (flashColour, 0.35f * c.drawnLevel), cell);
        const auto glows = recording->countFills ([&] (const auto& op)
        {
            return op.kind == Kind::maskedFill && op.colour == at (flashColour, 0.8f * c.drawnLevel) && op.bounds.contains (cell);
        });

        EXPECT_EQ (fills.size(), c.drawnLevel > 0.0f ? 1u : 0u);
        EXPECT_EQ (glows, c.drawnLevel > 0.0f ? 1 : 0);

        if (! fills.empty())
        {
            EXPECT_TRUE (nearlySame (fills.front().bounds, cell.reduced (1.0f)));
        }
    }
}

TEST (MatrixPaint, OutlinePrecedence)
{
    struct Case
    {
        const char* name;
        bool drop, muted, drag;
        std::pair<int, int> target;
        bool copies, alt;
        juce::uint32 expected;   // 0: no outline
        bool onTargetCell;
    };

    // Precedence traced by the cases: a drop outline unless the slot is muted, then a drag whose
    // target lies on the grid, then Alt, then nothing; drag colour depends on copying.
    const Case cases[] {
        { "drop", true, false, false, { -1, -1 }, false, false, 0xf2d5bf7a, false },
        { "drop over a muted slot", true, true, false, { -1, -1 }, false, false, 0, false },
        { "drop wins over a drag", true, false, true, { 3, 2 }, true, false, 0xf2d5bf7a, false },
        { "muted drop falls to the drag", true, true, true, { 3, 2 }, true, false, 0xeb8ac4d6, true },
        { "copy drag", false, false, true, { 3, 2 }, true, false, 0xeb8ac4d6, true },
        { "move drag", false, false, true, { 3, 2 }, false, false, 0xebd5bf7a, true },
        { "drag wins over Alt", false, false, true, { 3, 2 }, true, true, 0xeb8ac4d6, true },
        { "drag off the grid falls to Alt", false, false, true, { 12, 0 }, false, true, 0xf2dd4a4a, false },
        { "muted drop falls to Alt", true, true, false, { -1, -1 }, false, true, 0xf2dd4a4a, false },
        { "Alt", false, false, false, { -1, -1 }, false, true, 0xf2dd4a4a, false },
        { "nothing", false, false, false, { -1, -1 }, false, false, 0, false },
    };

    // Each case expects exactly one of these colours, or none.
    const juce::uint32 outlineColours[] { 0xf2d5bf7a, 0xeb8ac4d6, 0xebd5bf7a, 0xf2dd4a4a };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PaintRig rig;
        rig.load (0, { { 1, 1 } });

        if (c.muted)
            rig.processor.toggleSlotMuted (0);

        rig.editor->matrixDropHighlight = c.drop;
        rig.editor->cellDragActive = c.drag;
        rig.editor->cellDragTarget = c.target;
        rig.editor->cellDragCopies = c.copies;
        rig.editor->matrixClearModifierActive = c.alt;
        const auto recording = rig.paint();

        // At 100 %: the grid outline at (7, 75) 203 x 56; the target (3, 2) reduced by 1 and rounded.
        const juce::Rectangle<float> grid (7.0f, 75.0f, 203.0f, 56.0f);
        const juce::Rectangle<float> target (60.0f, 99.0f, 13.0f, 7.0f);

        for (auto colour : outlineColours)
        {
            const auto expected = colour == c.expected ? 1 : 0;
            // Counting every fill of a colour makes sure no other outline colour appears, and that
            // the expected one appears only once.
            EXPECT_EQ (countOfColour (*recording, juce::Colour (colour)), expected) << std::hex << colour;

            if (expected == 1)
            {
                // Drop and Alt outline the whole grid, a drag only its target cell.
                EXPECT_EQ (countOutlines (*recording, juce::Colour (colour), c.onTargetCell ? target : grid), 1);
            }
        }
    }
}

TEST (MatrixPaint, DragOutlineIsTwoLineUnitsThick)
{
    PaintRig rig (1);
    rig.editor->cellDragActive = true;
    // At 150 % cell (0, 0) starts at (12, 114).
    rig.editor->cellDragTarget = { 0, 0 };
    rig.paint();

    // At 150 % the cell (0, 0) starts at (12, 114); reduced by 2 and drawn 4 pixels thick.
    const auto outline = juce::Colour (0xebd5bf7a);
    const auto under = juce::Colour (0xff06080c);
    // The outline blended over the empty fill by its own alpha; the check allows 2 levels of
    // rounding in red.
    const auto expected = under.interpolatedWith (outline.withAlpha ((juce::uint8) 0xff), (float) outline.getAlpha() / 255.0f);

    for (int i = 0; i < 4; ++i)
        EXPECT_LE (std::abs ((int) pixel (rig.image, 14 + i, 120).getRed() - (int) expected.getRed()), 2) << i;

    // Pixel 18 lies past the 4 px line, back on the fill.
    EXPECT_EQ (pixel (rig.image, 18, 120), under);
}

TEST (MatrixPaint, VelocityRangeLineOverTheRangeColumns)
{
    for (const bool muted : { false, true })
    {
        SCOPED_TRACE (muted ? "muted" : "playing");
        PaintRig rig;
        rig.processor.setActiveSlot (2);
        rig.load (2, { { 2, 0 }, { 3, 3 }, { 4, 0 }, { 5, 0 }, { 6, 2 }, { 7, 0 } });
        // Six loaded columns 2..7: 0.25 x 6 = 1.5 rounds to 2, 0.75 x 6 = 4.5 to 4 (halves to even): columns 4 and 5.
        rig.processor.slotVelocityRangeStart[2].store (0.25f);
        rig.processor.slotVelocityRangeEnd[2].store (0.75f);
        // Hover 0.5 makes the alpha factor 0.48 + 0.44 × 0.5 = 0.70, and muting scales it by 0.42
        // to 0.294.
        rig.editor->rangeHandleHoverAlpha = 0.5f;

        if (muted)
            rig.processor.toggleSlotMuted (2);

        const auto recording = rig.paint();
        // The range is half-open: columns 4 and 5.
        EXPECT_EQ (rig.editor->rangeVisibleStartColumn, 4);
        EXPECT_EQ (rig.editor->rangeVisibleEndColumn, 6);

        const auto accent = juce::Colour (0xff91ee85);
        // Hover also moves the colour halfway from the accent tinted 10 % to the accent tinted 38
        // % toward ivory.
        const auto colour = at (accent.interpolatedWith (ivory, 0.1f).interpolatedWith (accent.interpolatedWith (ivory, 0.38f), 0.5f),
                                (0.48f + 0.44f * 0.5f) * (muted ? 0.42f : 1.0f));
        const auto segments = recording->fillsIn (colour);
        // One segment is drawn per range column.
        ASSERT_EQ (segments.size(), 2u);

        for (size_t i = 0; i < segments.size(); ++i)
        {
            const auto cell = rig.cell (4 + (int) i, 0);
            // One pixel high in the margin above row 0: rows 73..74 at 100 %.
            EXPECT_TRUE (nearlySame (segments[i].bounds, { cell.getX(), 73.0f, cell.getWidth(), 1.0f }, 0.02f)) << i;
        }
    }
}

TEST (MatrixPaint, AnEmptySlotDrawsNoRangeLineAndKeepsTheRangeColumns)
{
    PaintRig rig;
    // Preset range columns must survive a paint of an empty slot.
    rig.editor->rangeVisibleStartColumn = 4;
    rig.editor->rangeVisibleEndColumn = 6;
    const auto recording = rig.paint();

    EXPECT_EQ (rig.editor->rangeVisibleStartColumn, 4);
    EXPECT_EQ (rig.editor->rangeVisibleEndColumn, 6);
    // 60 empty cells and nothing else on the grid.
    EXPECT_EQ (recording->fillsIn (juce::Colour (0xff06080c), rig.editor->matrixBounds.toFloat()).size(), 60u);
    EXPECT_EQ (countOutlines (*recording, juce::Colour (0xff1e222a), rig.cell (11, 4)), 1);
    // The range line in slot 0's accent at no hover would be 10 % toward ivory at 0.48; it must be
    // absent.
    EXPECT_EQ (countOfColour (*recording, at (juce::Colour (0xffe75959).interpolatedWith (ivory, 0.1f), 0.48f)), 0);
}

TEST (MatrixPaint, TheInformationPanelFadesTheContentLayer)
{
    struct Snapshot
    {
        std::unique_ptr<RecordingGraphics> recording;
        juce::Image image;
    };

    const auto paintWith = [] (float infoAlpha, float browserAlpha)
    {
        PaintRig rig;
        rig.load (0, { { 0, 0 } });
        rig.editor->infoPanelAlpha = infoAlpha;
        rig.editor->sampleBrowserAlpha = browserAlpha;
        auto recording = rig.paint();
        return Snapshot { std::move (recording), rig.image };
    };

    // The opacity of each layer the matrix cells are drawn in (the logo in a fading panel has a layer of its own).
    const auto layers = [] (const RecordingGraphics& recording)
    {
        // open and holdsCells are stacks, so nested layers are tracked separately; a layer counts
        // once an empty-cell fill is drawn while it is innermost.
        std::vector<float> opacities, open;
        std::vector<bool> holdsCells;

        for (const auto& op : recording.operations)
        {
            if (op.kind == Kind::beginLayer)
            {
                open.push_back (op.layerOpacity);
                holdsCells.push_back (false);
            }
            else if (op.kind == Kind::endLayer && ! open.empty())
            {
                if (holdsCells.back())
                    opacities.push_back (open.back());
                open.pop_back();
                holdsCells.pop_back();
            }
            else if (op.colour == juce::Colour (0xff06080c) && ! holdsCells.empty())
            {
                holdsCells.back() = true;
            }
        }

        return opacities;
    };

    // Info fade 0 draws cells in a layer of opacity 1, fade 1 draws no cells, fade 0.5 gives
    // opacity 0.5.
    const auto shown = paintWith (0.0f, 0.0f);
    const auto hidden = paintWith (1.0f, 0.0f);
    const auto half = paintWith (0.5f, 0.0f);

    EXPECT_EQ (layers (*shown.recording), std::vector<float> { 1.0f });
    EXPECT_TRUE (layers (*hidden.recording).empty());
    EXPECT_EQ (countOfColour (*hidden.recording, juce::Colour (0xff06080c)), 0);   // no cell drawn at all
    EXPECT_EQ (layers (*half.recording), std::vector<float> { 0.5f });

    // The panel itself: its fill and the version line, in the panel's fade.
    EXPECT_EQ (countOfColour (*hidden.recording, at (juce::Colour (0xfff2e8d1), 0.18f)), 1);
    EXPECT_GT (countGlyphs (*hidden.recording, at (ivory, 0.95f)), 10);
    EXPECT_EQ (countOfColour (*shown.recording, at (juce::Colour (0xfff2e8d1), 0.18f)), 0);

    // Outside the panel, a loaded cell at half opacity lies half way between the full cell and the background.
    for (const auto& [x, y] : { std::pair<int, int> { 15, 80 }, std::pair<int, int> { 8, 76 } })
    {
        const auto full = pixel (shown.image, x, y);
        const auto none = pixel (hidden.image, x, y);
        const auto mixed = pixel (half.image, x, y);
        EXPECT_NE (full, none);
        EXPECT_LE (std::abs ((int) mixed.getRed() - ((int) full.getRed() + (int) none.getRed()) / 2), 2);
        EXPECT_LE (std::abs ((int) mixed.getGreen() - ((int) full.getGreen() + (int) none.getGreen()) / 2), 2);
    }

    // The larger of the two fades wins; nonsense fades count as closed.
    EXPECT_EQ (layers (*paintWith (0.2f, 0.7f).recording).size(), 1u);
    // The larger fade, 0.7, leaves opacity 1 − 0.7 = 0.3; NaN and −3 act as 0, and 5 acts as fully
    // open.
    EXPECT_FLOAT_EQ (layers (*paintWith (0.2f, 0.7f).recording).front(), 0.3f);
    EXPECT_EQ (layers (*paintWith (std::nanf (""), -3.0f).recording), std::vector<float> { 1.0f });
    EXPECT_TRUE (layers (*paintWith (0.0f, 5.0f).recording).empty());
}

TEST (MatrixPaint, TheBackgroundIsResampledOncePerSize)
{
    for (const auto& [preset, scale] : { std::pair { 0, 1.0f }, std::pair { 1, 1.5f }, std::pair { 2, 2.0f } })
    {
        SCOPED_TRACE (scale);
        PaintRig rig (preset);
        // Widths 700, 1050 and 1400 at the three presets.
        ASSERT_EQ (rig.editor->getWidth(), juce::roundToInt (700.0f * scale));

        // The direct resampling of the picture over black, stretched over the editor, that the cache stands for.
        juce::Image expected (juce::Image::RGB, rig.editor->getWidth(), rig.editor->getHeight(), true);
        {
            // The reference is the background drawn at high quality over black onto the whole
            // editor, made once for each size.
            juce::Graphics g (expected);
            g.fillAll (juce::Colours::black);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (rig.editor->backgroundImage, rig.editor->getLocalBounds().toFloat());
        }

        editortest::expectBackdropCachedAcrossPaints ([&rig] { rig.paint(); return rig.image; }, rig.editor->backdrop,
                                                      rig.editor->getLocalBounds(), expected);
    }
}

// A host that gives the editor more room than its scale's size (a maximized window in Ardour): the picture and
// the layout keep their size in the corner, and the room around them is black, not the picture stretched behind.
TEST (MatrixPaint, RoomBeyondTheScalesSizeIsBlackAndThePictureKeepsItsSize)
{
    for (const auto preset : { 0, 2 })
    {
        SCOPED_TRACE (preset);
        PaintRig rig (preset);
        const auto own = rig.editor->getLocalBounds();
        rig.paint();
        const auto atOwnSize = rig.image.createCopy();

        // The editor grows by 200 × 147 beyond its scale's size.
        rig.editor->setSize (own.getWidth() + 200, own.getHeight() + 147);
        rig.paint();

        // The area of the editor's own size must be identical to the paint at that size.
        EXPECT_EQ (editortest::countDifferentPixels (rig.image.getClippedImage (own).createCopy(), atOwnSize), 0)
            << "the editor's own area changed with the room around it";

        // The strip right of the own width and the strip below the own height, each across the
        // whole image.
        for (const auto& room : { rig.image.getBounds().withLeft (own.getRight()), rig.image.getBounds().withTop (own.getBottom()) })
            EXPECT_EQ (editortest::countPixelsDifferentFrom (rig.image, room, juce::Colours::black), 0);
    }
}

TEST (MatrixPaint, BrowserAndLinkListBackdrops)
{
    PaintRig rig;
    rig.editor->sampleBrowserAlpha = 1.0f;
    rig.editor->sampleBrowserOpen = true;
    rig.editor->binListBounds = { 400, 100, 200, 120 };
    rig.editor->binDropHighlight = true;
    rig.editor->instanceLinkOverlayOpen = true;
    rig.editor->instanceLinkOverlayBounds = { 500, 50, 150, 80 };
    const auto recording = rig.paint();

    const auto panel = rig.editor->browserPanelBounds.toFloat();
    // Browser panel fill, bin list fill under its drop highlight, gold border, and the link
    // overlay's fill and its 1 px wider outline.
    EXPECT_EQ (recording->fillsIn (at (juce::Colour (0xff171612), 0.96f), panel).size(), 1u);
    EXPECT_EQ (recording->fillsIn (at (juce::Colour (0xff06080c), 0.82f), { 400, 100, 200, 120 }).size(), 1u);
    EXPECT_EQ (recording->fillsIn (at (gold, 0.88f), panel).size(), 1u);
    EXPECT_EQ (recording->fillsIn (juce::Colour (0x36f2e8d1), { 500, 50, 150, 80 }).size(), 1u);
    EXPECT_EQ (recording->fillsIn (juce::Colour (0x80d5bf7a), juce::Rectangle<float> (500, 50, 150, 80).expanded (1.0f)).size(), 1u);
}

TEST (MatrixPaint, VelCurvePanel)
{
    PaintRig rig (2);
    rig.setCurve (0.6f);
    const auto recording = rig.paint();
    const auto panel = rig.editor->velocityCurveBounds.toFloat();

    // Panel background, then at least six glyphs of the title.
    EXPECT_EQ (recording->fillsIn (juce::Colour (0x18000000), panel).size(), 1u);
    EXPECT_GT (countGlyphs (*recording, juce::Colour (0xcc86c1d9)), 5);   // "VEL CURVE"

    // The curve: from the plot's bottom-left to its top-right, inside the panel.
    const auto curves = recording->fillsIn (juce::Colour (0xf286c1d9), panel);
    ASSERT_EQ (curves.size(), 1u);
    // At 200 %: left = x + 16, plot width w - 32; the plot ends 14 above the bottom.
    EXPECT_NEAR (curves.front().bounds.getX(), panel.getX() + 16.0f, 2.5f);
    EXPECT_NEAR (curves.front().bounds.getRight(), panel.getRight() - 16.0f, 2.5f);
}

TEST (MatrixPaint, TheGlowIsJuceDropShadowBlurOfTheCellBody)
{
    PaintRig rig (1);
    rig.load (0, { { 0, 0 } });
    rig.paint();

    const auto& stamp = rig.editor->cellGlowStamp;
    ASSERT_TRUE (stamp.mask.isValid());
    // At 150 % the stamp has radius 4 and the width of cell (0, 0) inset by 1.2 px.
    EXPECT_EQ (stamp.radius, 4);
    EXPECT_NEAR (stamp.width, rig.cell (0, 0).reduced (1.2f).getWidth(), 1e-4f);

    // The same rectangle through juce::DropShadow at the same place gives the same blur.
    juce::Image reference (juce::Image::SingleChannel, stamp.mask.getWidth(), stamp.mask.getHeight(), true);
    {
        juce::Graphics g (reference);
        juce::Path body;
        // The body is placed 5 px in, where the stamp puts it inside the mask.
        body.addRectangle (5.0f, 5.0f, stamp.width, stamp.height);
        juce::DropShadow (juce::Colours::white, 4, {}).drawForPath (g, body);
    }

    int largest = 0;
    for (int y = 0; y < reference.getHeight(); ++y)
        for (int x = 0; x < reference.getWidth(); ++x)
            largest = std::max (largest, std::abs ((int) reference.getPixelAt (x, y).getAlpha() - (int) stamp.mask.getPixelAt (x, y).getAlpha()));

    // Each mask pixel's alpha must be within 2 of the reference.
    EXPECT_LE (largest, 2);
}

// An active slot of 9, a range whose start lies above its end, NaN levels and flashes: slot 3 is drawn with a
// valid range, exactly as the sane values that mean the same.
TEST (MatrixPaint, OutOfRangeProcessorValuesAreClamped)
{
    // Slot 3 has ten loaded columns: start 0.8 × 10 = 8 and end 0.9 × 10 = 9 leave one column, and
    // the reversed bad range must draw the same.
    const auto paintSlotThree = [] (int activeSlot, float rangeStart, float rangeEnd, float badLevel)
    {
        auto rig = std::make_unique<PaintRig>();
        rig->load (0, { { 0, 0 }, { 1, 1 } });
        rig->load (3, { { 0, 0 }, { 1, 0 }, { 2, 4 }, { 3, 0 }, { 4, 0 }, { 5, 0 }, { 6, 3 }, { 7, 0 }, { 8, 0 }, { 9, 2 } },
                   [badLevel] (int, int, Processor::MatrixCell& cell) { cell.peak = badLevel; cell.rms = badLevel; });
        rig->processor.activeSlot.store (activeSlot);
        rig->processor.slotVelocityRangeStart[3].store (rangeStart);
        rig->processor.slotVelocityRangeEnd[3].store (rangeEnd);
        rig->editor->matrixCellFlash[0] = badLevel;
        rig->editor->rangeHandleHoverAlpha = badLevel;
        // The link name is drawn the same in both pictures, so it cannot tell them apart.
        rig->processor.setInstanceLinkName ("Kit");   // the NAME cell shows it: the same in both pictures
        return rig;
    };

    auto bad = paintSlotThree (9, 0.8f, 0.2f, std::nanf (""));
    const auto recording = bad->paint();
    EXPECT_EQ (bad->editor->rangeVisibleStartColumn, 8);
    EXPECT_EQ (bad->editor->rangeVisibleEndColumn, 9);

    auto sane = paintSlotThree (3, 0.8f, 0.9f, 0.0f);
    sane->paint();
    EXPECT_EQ (sane->editor->rangeVisibleStartColumn, 8);
    EXPECT_EQ (sane->editor->rangeVisibleEndColumn, 9);

    // Pixel for pixel the same picture.
    int differing = 0;
    for (int y = 0; y < bad->image.getHeight(); ++y)
        for (int x = 0; x < bad->image.getWidth(); ++x)
            differing += bad->image.getPixelAt (x, y) != sane->image.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    // One range segment in slot 3's colour, and every matrix fill inside the matrix.
    const auto accent = juce::Colour (0xffdc88eb);
    EXPECT_EQ (recording->fillsIn (at (accent.interpolatedWith (ivory, 0.1f), 0.48f)).size(), 1u);

    bool inLayer = false;
    // Every fill from the first layer until the curve panel's background belongs to the matrix and
    // must lie inside its bounds.
    for (const auto& op : recording->operations)
    {
        if (op.kind == Kind::beginLayer)
        {
            inLayer = true;
        }
        else if (op.colour == juce::Colour (0x18000000))   // the VEL CURVE panel starts
        {
            break;
        }
        else if (inLayer)
        {
            EXPECT_TRUE (bad->editor->matrixBounds.toFloat().contains (op.bounds)) << op.bounds.toString();
        }
    }

    // A negative slot reads slot 0.
    auto negative = paintSlotThree (-4, 0.0f, 1.0f, 0.0f);
    const auto slotZero = negative->paint();
    EXPECT_EQ (slotZero->fillsIn (at (juce::Colour (0xffe75959).interpolatedWith (ivory, 0.1f), 0.48f)).size(), 2u);
}
