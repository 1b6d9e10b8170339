/*
 * Checks the editor's layout at its three UI scale presets, along with the helpers behind it.
 * EditorAtPreset opens an editor while the process-wide preset index holds a chosen value, then
 * resets that index. layoutTable lists each laid-out rectangle or child with an accessor and its
 * expected rectangle at 100, 150 and 200 %; the preset, resize and rescale tests all compare
 * against it. Further tests cover scaledRect's rounding, the matrix grid computation, the clamped
 * per-component uiScale property, and the fonts and row heights the layout gives to children.
 */
#include <gtest/gtest.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <functional>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using Rect = juce::Rectangle<int>;

namespace
{
    // An editor opened while the process-wide scale preset is `preset`.
    struct EditorAtPreset
    {
        // The preset is stored before the editor is built, so the editor opens at it. It is reset
        // to 0 right after, which leaves later tests at 100 %.
        explicit EditorAtPreset (int preset)
        {
            Processor::getSharedUiScalePresetIndex().store (preset);
            editor = std::make_unique<Editor> (processor);
            Processor::getSharedUiScalePresetIndex().store (0);
        }

        // Declared before editor, so the processor is built first and destroyed last, and it
        // outlives the editor it was given to.
        Processor processor;
        std::unique_ptr<Editor> editor;
    };

    // One laid-out rectangle: a name for failure messages, how to read it from an editor, and its
    // expected value at each preset.
    struct LayoutRow
    {
        const char* name;
        std::function<Rect (Editor&)> bounds;
        Rect at100, at150, at200;
    };

    // Builds the table anew on each call; the accessors take the editor as an argument, so any
    // editor can be checked against it.
    std::vector<LayoutRow> layoutTable()
    {
        // The columns are not plain multiples of the 100 % one. A 76-wide cell is 114 at 150 % but
        // 153 at 200 %, so each preset's rectangles are listed as laid out.
        std::vector<LayoutRow> rows {
            { "matrixBounds", [] (Editor& e) { return e.matrixBounds; }, { 0, 70, 700, 66 }, { 0, 105, 1050, 99 }, { 0, 140, 1400, 132 } },
            { "velocityCurveBounds", [] (Editor& e) { return e.velocityCurveBounds; }, { 250, 76, 116, 54 }, { 375, 114, 174, 81 }, { 500, 152, 232, 108 } },
            { "indicatorPanelBounds", [] (Editor& e) { return e.indicatorPanelBounds; }, { 371, 76, 318, 54 }, { 557, 114, 477, 81 }, { 742, 152, 636, 108 } },
            { "rrModeCellBounds", [] (Editor& e) { return e.rrModeCellBounds; }, { 371, 76, 76, 25 }, { 557, 114, 114, 37 }, { 742, 152, 153, 50 } },
            { "rrResetCellBounds", [] (Editor& e) { return e.rrResetCellBounds; }, { 451, 76, 76, 25 }, { 677, 114, 114, 37 }, { 903, 152, 153, 50 } },
            { "phaseCellBounds", [] (Editor& e) { return e.phaseCellBounds; }, { 531, 76, 76, 25 }, { 797, 114, 114, 37 }, { 1064, 152, 153, 50 } },
            { "linkCellBounds", [] (Editor& e) { return e.linkCellBounds; }, { 611, 76, 76, 25 }, { 917, 114, 114, 37 }, { 1225, 152, 153, 50 } },
            { "hpfCellBounds", [] (Editor& e) { return e.hpfCellBounds; }, { 371, 105, 76, 25 }, { 557, 157, 114, 37 }, { 742, 210, 153, 50 } },
            { "lpfCellBounds", [] (Editor& e) { return e.lpfCellBounds; }, { 451, 105, 76, 25 }, { 677, 157, 114, 37 }, { 903, 210, 153, 50 } },
            { "waveCellBounds", [] (Editor& e) { return e.waveCellBounds; }, { 531, 105, 76, 25 }, { 797, 157, 114, 37 }, { 1064, 210, 153, 50 } },
            { "nameCellBounds", [] (Editor& e) { return e.nameCellBounds; }, { 611, 105, 76, 25 }, { 917, 157, 114, 37 }, { 1225, 210, 153, 50 } },
            { "sampleBrowserButton", [] (Editor& e) { return e.sampleBrowserButton.getBounds(); }, { 586, 24, 76, 23 }, { 879, 36, 114, 34 }, { 1171, 48, 153, 46 } },
            { "instanceLinkButton", [] (Editor& e) { return e.instanceLinkButton.getBounds(); }, { 506, 24, 76, 23 }, { 759, 36, 114, 34 }, { 1010, 48, 153, 46 } },
            { "liveModeButton", [] (Editor& e) { return e.liveModeButton.getBounds(); }, { 479, 24, 23, 23 }, { 719, 36, 34, 34 }, { 956, 48, 46, 46 } },
            { "phaseButton", [] (Editor& e) { return e.phaseButton.getBounds(); }, { 450, 24, 23, 23 }, { 676, 36, 34, 34 }, { 898, 48, 46, 46 } },
            { "autoTrimButton", [] (Editor& e) { return e.autoTrimButton.getBounds(); }, { 214, 76, 31, 9 }, { 321, 114, 46, 14 }, { 428, 152, 62, 18 } },
            { "matrixUndoButton", [] (Editor& e) { return e.matrixUndoButton.getBounds(); }, { 214, 87, 31, 9 }, { 321, 131, 46, 14 }, { 428, 174, 62, 18 } },
            { "matrixModeButton", [] (Editor& e) { return e.matrixModeButton.getBounds(); }, { 214, 98, 31, 9 }, { 321, 148, 46, 14 }, { 428, 197, 62, 18 } },
            { "velocityPriorityButton", [] (Editor& e) { return e.velocityPriorityButton.getBounds(); }, { 214, 110, 15, 9 }, { 321, 164, 22, 14 }, { 428, 219, 30, 18 } },
            { "roundRobinPriorityButton", [] (Editor& e) { return e.roundRobinPriorityButton.getBounds(); }, { 230, 110, 15, 9 }, { 345, 164, 22, 14 }, { 460, 219, 30, 18 } },
            { "scopeBounds", [] (Editor& e) { return e.scopeBounds; }, { 0, 136, 700, 136 }, { 0, 204, 1050, 204 }, { 0, 272, 1400, 272 } },
            { "contentAreaBounds", [] (Editor& e) { return e.contentAreaBounds; }, { 0, 70, 700, 202 }, { 0, 105, 1050, 303 }, { 0, 140, 1400, 404 } },
            { "browserPanelBounds", [] (Editor& e) { return e.browserPanelBounds; }, { 0, 70, 700, 202 }, { 0, 105, 1050, 303 }, { 0, 140, 1400, 404 } },
            { "meterBounds", [] (Editor& e) { return e.meterBounds; }, { 639, 278, 46, 108 }, { 958, 417, 69, 162 }, { 1278, 556, 92, 216 } },
            { "uiScaleButton", [] (Editor& e) { return e.uiScaleButton.getBounds(); }, { 690, 390, 8, 8 }, { 1035, 585, 12, 12 }, { 1380, 780, 16, 16 } },
            { "instanceNameEditor", [] (Editor& e) { return e.instanceNameEditor.getBounds(); }, { 615, 117, 68, 9 }, { 923, 175, 102, 13 }, { 1233, 234, 137, 18 } },
        };

        // The four slot buttons share the menu's last row.
        const int slotX[3][4] { { 214, 222, 230, 238 }, { 321, 333, 345, 357 }, { 428, 444, 460, 476 } };
        const char* const slotNames[] { "matrixSlotButtons[0]", "matrixSlotButtons[1]", "matrixSlotButtons[2]", "matrixSlotButtons[3]" };

        // At 100 % the slot buttons are 7 wide and 8 apart, so all four fit the 31-wide menu
        // column: 238 + 7 = 245 = 214 + 31.
        for (size_t i = 0; i < 4; ++i)
            rows.push_back ({ slotNames[i], [i] (Editor& e) { return e.matrixSlotButtons[i].getBounds(); },
                              { slotX[0][i], 121, 7, 9 }, { slotX[1][i], 181, 10, 14 }, { slotX[2][i], 242, 14, 18 } });

        // Knobs and their captions, left to right.
        const int knobX[3][7] { { 34, 122, 209, 296, 384, 472, 559 }, { 50, 181, 313, 444, 575, 707, 838 },
                                { 68, 243, 418, 593, 768, 943, 1118 } };
        const int captionX[3][7] { { 26, 114, 201, 288, 376, 464, 551 }, { 40, 171, 303, 434, 565, 697, 828 },
                                   { 54, 229, 404, 579, 754, 929, 1104 } };
        const char* const knobNames[] { "inputKnob", "thresholdKnob", "depthKnob", "holdKnob", "levelingKnob", "mixKnob", "outputKnob" };
        const char* const captionNames[] { "inputLabel", "thresholdLabel", "depthLabel", "holdLabel", "levelingLabel", "mixLabel", "outputLabel" };

        for (size_t i = 0; i < 7; ++i)
        {
            // Builds the array from the editor passed in on each call, so the lambda holds only
            // the index.
            const auto knob = [i] (Editor& e) -> juce::Component&
            {
                juce::Component* const knobs[] { &e.inputKnob, &e.thresholdKnob, &e.depthKnob, &e.holdKnob, &e.levelingKnob, &e.mixKnob, &e.outputKnob };
                return *knobs[i];
            };
            const auto caption = [i] (Editor& e) -> juce::Component&
            {
                juce::Component* const captions[] { &e.inputLabel, &e.thresholdLabel, &e.depthLabel, &e.holdLabel, &e.levelingLabel, &e.mixLabel, &e.outputLabel };
                return *captions[i];
            };

            // Captures the accessor lambda by value, because the rows outlive this loop iteration.
            rows.push_back ({ knobNames[i], [knob] (Editor& e) { return knob (e).getBounds(); },
                              { knobX[0][i], 296, 73, 73 }, { knobX[1][i], 443, 110, 110 }, { knobX[2][i], 591, 146, 146 } });
            rows.push_back ({ captionNames[i], [caption] (Editor& e) { return caption (e).getBounds(); },
                              { captionX[0][i], 361, 88, 24 }, { captionX[1][i], 542, 131, 36 }, { captionX[2][i], 722, 175, 48 } });
        }

        return rows;
    }

    // Every rectangle the layout writes, for comparing two layouts.
    std::vector<Rect> everyLaidOutRectangle (Editor& editor)
    {
        // Kept in layoutTable's order, so two results compare row by row.
        std::vector<Rect> all;

        for (const auto& row : layoutTable())
            all.push_back (row.bounds (editor));

        return all;
    }
}

TEST (EditorLayout, LayoutTableAtTheThreeScales)
{
    for (int preset = 0; preset < 3; ++preset)
    {
        // Names the preset in every failure inside this iteration.
        SCOPED_TRACE ("preset " + std::to_string (preset));
        EditorAtPreset opened (preset);
        auto& editor = *opened.editor;

        const Rect sizes[] { { 0, 0, 700, 400 }, { 0, 0, 1050, 600 }, { 0, 0, 1400, 800 } };
        // The editor's own size follows the preset: 700 x 400 scaled by 1, 1.5 and 2.
        EXPECT_EQ (editor.getLocalBounds(), sizes[preset]);

        for (const auto& row : layoutTable())
        {
            // Picks the column that matches this iteration's preset.
            const Rect expected[] { row.at100, row.at150, row.at200 };
            EXPECT_EQ (row.bounds (editor), expected[preset]) << row.name;
        }
    }
}

TEST (EditorLayout, ALayoutFollowsThePresetNotTheComponentSize)
{
    EditorAtPreset opened (1);
    auto& editor = *opened.editor;
    const auto before = everyLaidOutRectangle (editor);

    // A host that imposes another size gets the preset's layout all the same.
    editor.setSize (900, 333);
    ASSERT_EQ (editor.getWidth(), 900);
    EXPECT_EQ (everyLaidOutRectangle (editor), before);

    // A preset outside 0..2 lays out at 100 %.
    editor.appliedUiScalePreset = 7;
    // Setting appliedUiScalePreset and calling resized() lays the editor out at that preset
    // without touching the shared index.
    editor.resized();
    EXPECT_EQ (editor.getUiScale(), 1.0f);
    EXPECT_EQ (editor.matrixBounds, Rect (0, 70, 700, 66));
    EXPECT_EQ (editor.meterBounds, Rect (639, 278, 46, 108));

    // A negative preset also falls back to 100 %, so the output knob gets its 100 % row.
    editor.appliedUiScalePreset = -1;
    editor.resized();
    EXPECT_EQ (editor.outputKnob.getBounds(), Rect (559, 296, 73, 73));
}

TEST (EditorLayout, PhaseButtonStaysHiddenAndHeaderButtonsStayInFront)
{
    EditorAtPreset opened (0);
    auto& editor = *opened.editor;

    // Whatever happened since the last layout, the next one puts things back.
    for (int round = 0; round < 2; ++round)
    {
        // Undoes the layout's work by showing the phase button and raising two other children
        // above the header buttons.
        editor.phaseButton.setVisible (true);
        editor.sampleBrowserButton.toFront (false);
        editor.outputKnob.toFront (false);
        editor.resized();

        EXPECT_FALSE (editor.phaseButton.isVisible());

        // Link on top, live mode right under it; only always-on-top children (the tooltip bubble) above them.
        const auto linkIndex = editor.getIndexOfChildComponent (&editor.instanceLinkButton);
        const auto liveIndex = editor.getIndexOfChildComponent (&editor.liveModeButton);
        EXPECT_EQ (liveIndex, linkIndex - 1);

        // Every child above the link button must be always-on-top, so any other child left in
        // front makes this fail.
        for (int i = linkIndex + 1; i < editor.getNumChildComponents(); ++i)
            EXPECT_TRUE (editor.getChildComponent (i)->isAlwaysOnTop()) << editor.getChildComponent (i)->getName();
    }
}

TEST (EditorLayout, ScaledRectFloorsTheOriginAndCeilsTheFarEdges)
{
    const struct
    {
        int preset;
        Rect logo;
    } cases[] { { 0, { 17, 11, 156, 46 } }, { 1, { 25, 16, 235, 70 } }, { 2, { 34, 22, 312, 92 } } };

    // At 150 %, x is 17 x 1.5 = 25.5, floored to 25, and the far edge is 173 x 1.5 = 259.5, ceiled
    // to 260, for a width of 235. Likewise y is 16.5, floored to 16, and the bottom is 85.5,
    // ceiled to 86, for a height of 70. At 200 % every edge is a whole number, so the result is
    // simply doubled.
    for (const auto& c : cases)
    {
        EditorAtPreset opened (c.preset);
        EXPECT_EQ (opened.editor->scaledRect ({ 17, 11, 156, 46 }), c.logo) << c.preset;
    }
}

TEST (EditorLayout, MatrixLayoutIsHeightLimitedAtTheEditorsScales)
{
    // The expected values follow one pattern. The gap is 2 s, and the origin is 6 s right of and 4
    // s below the area's corner. The cell height is the area's height, less 4 s above and below,
    // shared among 5 cells and 6 gaps, and the cell width is 1.62 times that height. At scale 1:
    // (66 - 8 - 12) / 5 = 9.2, and 9.2 x 1.62 = 14.904.
    struct Case
    {
        float scale;
        Rect area;
        float cellWidth, cellHeight, gap, originX, originY;
    };

    const Case cases[] {
        { 1.0f, { 0, 70, 700, 66 }, 14.904f, 9.2f, 2.0f, 6.0f, 74.0f },
        { 1.5f, { 0, 105, 1050, 99 }, 22.356f, 13.8f, 3.0f, 9.0f, 111.0f },
        { 2.0f, { 0, 140, 1400, 132 }, 29.808f, 18.4f, 4.0f, 12.0f, 148.0f },
        { 3.0f, { 0, 140, 1400, 132 }, 29.808f, 18.4f, 4.0f, 12.0f, 148.0f },   // scale limited to 2
        { 0.5f, { 0, 70, 700, 66 }, 14.904f, 9.2f, 2.0f, 6.0f, 74.0f },         // and to 1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        const auto layout = Editor::computeMatrixLayout (c.area, c.scale);
        EXPECT_NEAR (layout.cellWidth, c.cellWidth, 1e-4f);
        EXPECT_NEAR (layout.cellHeight, c.cellHeight, 1e-4f);
        EXPECT_EQ (layout.gap, c.gap);
        EXPECT_EQ (layout.originX, c.originX);
        EXPECT_EQ (layout.originY, c.originY);
        // The grid spans 12 columns with 13 gaps, counting both outer sides, and 5 rows with 6
        // gaps.
        EXPECT_NEAR (layout.gridWidth, 12.0f * (c.cellWidth + c.gap) + c.gap, 1e-3f);
        EXPECT_NEAR (layout.gridHeight, 5.0f * c.cellHeight + 6.0f * c.gap, 1e-3f);
    }
}

TEST (EditorLayout, MatrixLayoutOfDegenerateAreas)
{
    // No height: one-pixel cells of the grid's proportions.
    const auto flat = Editor::computeMatrixLayout ({ 10, 20, 700, 0 }, 1.0f);
    EXPECT_EQ (flat.gridHeight, 0.0f);
    EXPECT_EQ (flat.cellHeight, 1.0f);
    EXPECT_FLOAT_EQ (flat.cellWidth, 1.62f);
    EXPECT_EQ (flat.originX, 16.0f);
    EXPECT_EQ (flat.originY, 24.0f);

    // Narrower than the height-limited grid: the cells narrow to fit and keep their height.
    const auto narrow = Editor::computeMatrixLayout ({ 0, 70, 100, 66 }, 1.0f);
    EXPECT_NEAR (narrow.cellHeight, 9.2f, 1e-5f);
    EXPECT_NEAR (narrow.cellWidth, (94.0f - 13.0f * 2.0f) / 12.0f, 1e-5f);
    EXPECT_NEAR (narrow.gridWidth, 94.0f, 1e-4f);

    // No width at all still gives cells of at least one pixel.
    const auto none = Editor::computeMatrixLayout ({ 0, 0, -5, 66 }, 1.0f);
    EXPECT_EQ (none.cellWidth, 1.0f);
}

TEST (EditorLayout, ComponentUiScaleIsThePropertyLimitedToOneToTwo)
{
    const struct
    {
        const char* name;
        juce::var stored;
        float expected;
    } cases[] {
        { "no property", juce::var(), 1.0f },
        { "1.5", 1.5, 1.5f },
        { "3.0", 3.0, 2.0f },
        { "0.5", 0.5, 1.0f },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), 1.0f },
    };

    for (const auto& c : cases)
    {
        juce::Component component;

        // A void var stands for the case without the property, so nothing is set.
        if (! c.stored.isVoid())
            component.getProperties().set ("uiScale", c.stored);

        EXPECT_EQ (Editor::getComponentUiScale (component), c.expected) << c.name;
    }
}

TEST (EditorLayout, ChildrenCarryTheScaleFontsAndRowHeights)
{
    const struct
    {
        int preset;
        float scale;
        int browserRow, linkRow;
    } cases[] { { 0, 1.0f, 19, 20 }, { 1, 1.5f, 28, 30 }, { 2, 2.0f, 38, 40 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        EditorAtPreset opened (c.preset);
        auto& e = *opened.editor;

        // The 32 children the layout stamps with the uiScale property.
        juce::Component* const scaled[] {
            &e.inputKnob, &e.thresholdKnob, &e.depthKnob, &e.holdKnob, &e.levelingKnob, &e.mixKnob, &e.outputKnob,
            &e.sampleBrowserButton, &e.uiScaleButton, &e.autoTrimButton, &e.matrixModeButton, &e.velocityPriorityButton,
            &e.roundRobinPriorityButton, &e.matrixUndoButton, &e.matrixSlotButtons[0], &e.matrixSlotButtons[1],
            &e.matrixSlotButtons[2], &e.matrixSlotButtons[3], &e.liveModeButton, &e.instanceLinkButton, &e.phaseButton,
            &e.sampleBrowserPathBar, &e.loadBinButton, &e.browserCancelButton, &e.browserBackButton, &e.browserUpButton,
            &e.browserPlacesButton, &e.browserPreviewButton, &e.addSelectedToBinButton, &e.addAllToBinButton,
            &e.removeFromBinButton, &e.clearBinButton
        };

        ASSERT_EQ (std::size (scaled), 32u);

        for (auto* child : scaled)
        {
            ASSERT_TRUE (child->getProperties().contains ("uiScale"));
            // Both the raw property and its clamped reading must equal the preset's scale, which
            // already lies in 1..2.
            EXPECT_EQ ((double) child->getProperties()["uiScale"], (double) c.scale);
            EXPECT_EQ (Editor::getComponentUiScale (*child), c.scale);
        }

        // Nothing else carries it.
        EXPECT_FALSE (e.instanceNameEditor.getProperties().contains ("uiScale"));
        EXPECT_FALSE (e.inputLabel.getProperties().contains ("uiScale"));

        for (auto* caption : { &e.inputLabel, &e.thresholdLabel, &e.depthLabel, &e.holdLabel, &e.levelingLabel, &e.mixLabel, &e.outputLabel })
        {
            EXPECT_FLOAT_EQ (caption->getFont().getHeight(), 10.0f * c.scale);
            EXPECT_FALSE (caption->getFont().isBold());
        }

        EXPECT_FLOAT_EQ (e.sampleBrowserTitleLabel.getFont().getHeight(), 11.0f * c.scale);
        EXPECT_TRUE (e.sampleBrowserTitleLabel.getFont().isBold());
        EXPECT_FLOAT_EQ (e.binLabel.getFont().getHeight(), 10.0f * c.scale);
        EXPECT_TRUE (e.binLabel.getFont().isBold());
        EXPECT_FLOAT_EQ (e.instanceNameEditor.getFont().getHeight(), 13.0f * c.scale);
        EXPECT_TRUE (e.instanceNameEditor.getFont().isBold());

        // Browser rows are 19 at 100 %, 28 at 150 % (19 x 1.5 = 28.5) and 38 at 200 %; link rows
        // are 20 times the scale.
        for (auto& list : e.browserColumnLists)
            EXPECT_EQ (list->getRowHeight(), c.browserRow);

        EXPECT_EQ (e.binList->getRowHeight(), c.browserRow);
        EXPECT_EQ (e.instanceLinkList->getRowHeight(), c.linkRow);

        // The tooltip bubble and the two popup looks hold the scale in a field, not a property.
        EXPECT_EQ (e.tooltipBubble.uiScale, c.scale);
        EXPECT_EQ (e.uiScaleCalloutLookAndFeel.uiScale, c.scale);
        EXPECT_EQ (e.sampleBrowserPopupLookAndFeel.uiScale, c.scale);
    }
}

// The timer and the scale chooser store the new preset and then resize: the editor lays out anew, fonts included.
TEST (EditorLayout, AScaleChangeLaysEverythingOutAgain)
{
    EditorAtPreset opened (0);
    auto& editor = *opened.editor;

    // Stored directly on the editor, without the shared index.
    editor.appliedUiScalePreset = 2;
    // setSize with a new size makes JUCE call resized(), but an unchanged size would not, so each
    // step here changes the size.
    editor.setSize (1400, 800);

    for (const auto& row : layoutTable())
        EXPECT_EQ (row.bounds (editor), row.at200) << row.name;

    // The relayout resets fonts too: 13 x 2 and 10 x 2.
    EXPECT_FLOAT_EQ (editor.instanceNameEditor.getFont().getHeight(), 26.0f);
    EXPECT_FLOAT_EQ (editor.mixLabel.getFont().getHeight(), 20.0f);
    EXPECT_EQ (editor.binList->getRowHeight(), 38);
    EXPECT_EQ ((double) editor.clearBinButton.getProperties()["uiScale"], 2.0);

    editor.appliedUiScalePreset = 1;
    // Stepping down to 150 % restores those rectangles, so nothing from the larger layout is left
    // behind.
    editor.setSize (1050, 600);

    for (const auto& row : layoutTable())
        EXPECT_EQ (row.bounds (editor), row.at150) << row.name;
}
